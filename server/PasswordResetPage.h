#pragma once

#include "ApiResponse.h"
#include "RateLimiter.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

namespace ovra {
class Clock;
} // namespace ovra

namespace ovra::server {

class AuthService;
struct ServerOptions;

/// The page a recovery mail links to, where a person chooses a new password:
///   GET  ?token=  a form with the password twice; when the link is spent, replaced or expired,
///                 a page that says so and how to get a new one;
///   POST          the form: a password of at least 8 user-perceived characters, as the app
///                 asks at sign-up, is set through AuthService, which spends the link.
/// The form carries a token bound to the link and to a cookie of the browser that opened it.
/// The pages are never cached or framed and send no Referer (their address holds the link's
/// token); each client address may open or send them as often as it may ask for recovery mails.
class PasswordResetPage
{
public:
    static inline const QString kPath = QStringLiteral("/auth/v1/reset-password");

    struct Request
    {
        QByteArray method;
        QUrlQuery query;
        /// The form, application/x-www-form-urlencoded.
        QByteArray body;
        QByteArray cookies;
        /// The client's address (behind a trusted proxy, the one it forwarded).
        QHostAddress client;
    };

    /// What a form page shows; taken before any wait, since the server may be gone after one.
    struct Form
    {
        QString action;
        QString token;
        QByteArray formToken;
        QString email;
        /// What AuthService asks of a password, shown when it refuses one.
        QString rule;
    };

    PasswordResetPage(AuthService& auth, const ServerOptions& options, const Clock& clock);

    /// The page of `token`, at the address browsers reach the server at.
    static QUrl link(const QUrl& publicUrl, const QString& token);
    QCoro::Task<ApiResponse> handle(Request request);

private:
    ApiResponse show(const Request& request) const;
    QCoro::Task<ApiResponse> submit(Request request);
    /// Ties a form to its link and to the browser's cookie value.
    QByteArray formToken(const QString& token, const QByteArray& browser) const;
    Form formFor(const QString& token, const QByteArray& browser, const QString& email) const;
    QString path() const;

    AuthService& m_auth;
    QByteArray m_key;
    RateLimiter m_visits;
};

} // namespace ovra::server
