#pragma once

// ovra-server's core running inside the test process on a free loopback port, with a fresh
// database, secret and mail folder in a temporary directory. The event loop must run for it
// to answer (QCoro::waitFor, QTest::qWaitFor and the helpers below all do).
//
//   ovra::test::ServerFixture server;             // started; check server.isRunning()
//   server.baseUrl()    -> http://127.0.0.1:<port> (what SUPABASE_URL holds)
//   server.anonKey()    -> SUPABASE_ANON_KEY: send as "apikey" and as "Authorization: Bearer"
//   server.signUp(email, password) -> answer of POST /auth/v1/signup: a session
//        {access_token, token_type, expires_in, expires_at, refresh_token, user{id, email, ...}},
//        or the user object alone when Options::requireConfirmation is on
//   server.signIn(email, password) -> answer of POST /auth/v1/token?grant_type=password
//   server.confirmationLink(email) -> link of the newest confirmation mail to that address
//   server.request(method, "/rest/v1/users?select=id", body, bearer) -> {status, body, headers}
//        (sends the anon key as "apikey"; bearer defaults to the anon key)
//   server.requestText(...) -> the same with the body's bytes as given
//   server.server()     -> the OvraServer (database(), outbox())
//
// Error bodies: auth {code, error_code, msg, error, error_description}; tables
// {code, message, details, hint}; functions {"error": {"message"}} (ai-proxy) or {"error": "..."}.
// User ids are lower-case UUID text; filters may use any case.

#include "Await.h"
#include "Clock.h"
#include "OvraServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace ovra::test {

class ServerFixture
{
public:
    struct Options
    {
        bool requireConfirmation = false;
        int accessTokenLifetimeSeconds = 3600;
        QUrl aiEndpoint;
        QString aiKey;
        /// Time source for token expiry; nullptr means the system clock.
        Clock* clock = nullptr;
        /// Changes any other option before the server starts.
        std::function<void(server::ServerOptions&)> configure;
    };

    struct Reply
    {
        /// 0 when the request never got an HTTP answer.
        int status = 0;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;

        QJsonDocument json() const { return QJsonDocument::fromJson(body); }
        QJsonObject object() const { return json().object(); }
    };

    ServerFixture();
    explicit ServerFixture(Options options);
    ~ServerFixture();

    bool isRunning() const { return m_port != 0; }
    QUrl baseUrl() const;
    QString anonKey() const;
    server::OvraServer& server() { return *m_server; }

    Reply request(const QByteArray& method, const QString& pathAndQuery,
                  const QJsonDocument& body = {}, const QString& bearer = {},
                  const QList<QPair<QByteArray, QByteArray>>& headers = {});
    /// As request(), with the body's bytes as given (a JSON text).
    Reply requestText(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                      const QString& bearer = {},
                      const QList<QPair<QByteArray, QByteArray>>& headers = {});
    QJsonObject signUp(const QString& email, const QString& password);
    QJsonObject signIn(const QString& email, const QString& password);
    /// Empty when no confirmation mail went to `email`.
    QUrl confirmationLink(const QString& email) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<server::OvraServer> m_server;
    quint16 m_port = 0;
};

} // namespace ovra::test
