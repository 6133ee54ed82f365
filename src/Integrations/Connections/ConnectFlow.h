#pragma once

#include "CallbackWait.h"
#include "CancelToken.h"
#include "ConnectionCallbackResult.h"
#include "ConnectionProvider.h"
#include "HttpClient.h"
#include "OAuthError.h"
#include "SessionScope.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace ovra {

class SupabaseManager;

/// One provider's browser connect: asks the back-end function for the authorisation URL,
/// opens it, waits for the "ovra://<host>" callback and claims the result its session key
/// stands for. One wait at a time. GUI thread only.
class ConnectFlow : public QObject
{
    Q_OBJECT
public:
    using OpenBrowser = CallbackWait::OpenBrowser;

    static constexpr std::chrono::milliseconds kCallbackTimeout = CallbackWait::kTimeLimit;
    static constexpr std::chrono::milliseconds kRequestTimeout{30000};

    /// `provider` names the function, the callback keys and the log words; it outlives this.
    ConnectFlow(const ConnectionProvider& provider, SupabaseManager& supabase, HttpClient& http,
                OpenBrowser openBrowser, QObject* parent = nullptr);
    ~ConnectFlow() override;

    /// How long a connect waits for its callback (tests shorten it).
    void setCallbackTimeout(std::chrono::milliseconds timeout) { m_callbackTimeout = timeout; }
    bool isWaiting() const { return m_wait.isWaiting(); }

    /// From the session check to a successful callback, `query` added to the start-url
    /// request; a callback's session key is claimed for the result it stands for. The run
    /// belongs to `scope`: once that ended it opens no browser, waits for nothing and claims
    /// nothing. Throws OAuthError (userCancelled when a later run or the end of this flow ended
    /// the wait; notAuthenticated when the scope ended; tokenExchangeFailed when the claim was
    /// refused) or the transport's error.
    QCoro::Task<ConnectionCallbackResult> run(QList<QPair<QString, QString>> query,
                                              SessionScope scope);
    /// As run(), up to this run's own callback as it came (the state the function made for
    /// it, whatever the outcome), for a provider whose callback says more than a row.
    QCoro::Task<QUrl> callback(QList<QPair<QString, QString>> query, SessionScope scope);
    /// The callback: resumes the waiting run when it carries that run's state; any other is
    /// dropped (anyone can open an ovra:// link).
    void handleCallback(const QUrl& url);
    /// Ends a waiting run with `error`.
    void abandonWait(const OAuthError& error) { m_wait.abandon(error); }
    /// `method` of the provider's back-end function at "<function>/<route>" as the signed-in
    /// user, with `query`: the reply, whatever its status. Throws OAuthError::notAuthenticated
    /// when signed out.
    QCoro::Task<HttpResult> callFunction(QByteArray method, QString route,
                                         QList<QPair<QString, QString>> query,
                                         CancelToken cancel = {});

private:
    struct Authorization
    {
        QUrl url;
        QString state;
    };

    QCoro::Task<QString> sessionToken();
    /// The result the back end keeps behind `sessionKey`, claimed as `scope`'s user.
    QCoro::Task<ConnectionCallbackResult> claim(QString sessionKey, SessionScope scope);
    QCoro::Task<Authorization> fetchAuthorizationUrl(QString userToken,
                                                     QList<QPair<QString, QString>> query);

    const ConnectionProvider& m_provider;
    SupabaseManager& m_supabase;
    HttpClient& m_http;
    OpenBrowser m_openBrowser;
    CallbackWait m_wait;
    std::chrono::milliseconds m_callbackTimeout = kCallbackTimeout;
    CancelToken m_lifetime;
};

} // namespace ovra
