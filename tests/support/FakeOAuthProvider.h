#pragma once

// One OAuth provider (slack, microsoft, notion, linear, todoist, ticktick) played on loopback
// with its documented answers, for ovra-server's OAuth functions:
//   - authorize page: sends the browser straight back to the registered callback with a code
//     (or with error=access_denied after denyNext());
//   - token endpoint: checks the code (single use), the client, the redirect address and the
//     PKCE verifier, and answers the provider's token JSON (or a scripted failure);
//   - identity endpoint (Microsoft /me, Linear GraphQL viewer, Todoist user), which checks the
//     bearer token it issued.
//
//   FakeOAuthProvider linear("linear");
//   ServerFixture server({.configure = [&](auto& o) { linear.configure(o); }});
//   linear.registerServer(server.baseUrl());      // the callback registered with the client
//   ... the app asks start-url, a FakeBrowser opens auth_url and ends at ovra://linear?...

#include "HttpFake.h"
#include "ServerOptions.h"

#include <QHash>
#include <QStringList>

namespace ovra::test {

class FakeOAuthProvider
{
public:
    static constexpr const char* kClientId = "ovra-test-client";
    static constexpr const char* kClientSecret = "ovra-test-client-secret";

    /// Who signs in at the fake; the ids and names the connection row and callback carry.
    struct Account
    {
        QString id;
        QString name;
        QString email;
        /// Notion's workspace, Linear's organization, Slack's team.
        QString groupId;
        QString groupName;
    };

    explicit FakeOAuthProvider(QString name);

    static QStringList names();
    const QString& name() const { return m_name; }
    QString function() const { return m_name + "-oauth"; }
    Account& account() { return m_account; }
    HttpFake& http() { return m_http; }

    /// Gives the server's settings for this provider the test client and the fake's endpoints.
    void configure(server::ServerOptions& options) const;
    /// The same settings as ovra-server's environment, for a server in a process of its own.
    QList<QPair<QString, QString>> serverEnvironment() const;
    /// The callback address registered with the client: the server's callback route.
    void registerServer(const QUrl& serverBase);
    /// The next visit of the authorize page is denied by the user.
    void denyNext() { m_denyNext = true; }
    /// The token endpoint answers `answer` once instead of exchanging.
    void failTokenOnce(FakeAnswer answer) { m_tokenFailures.append(std::move(answer)); }
    /// The identity endpoint (Microsoft, Linear and Todoist have one) answers `answer` once.
    void failIdentityOnce(FakeAnswer answer);

    /// Tokens handed out so far, newest last.
    const QStringList& accessTokens() const { return m_accessTokens; }
    const QStringList& refreshTokens() const { return m_refreshTokens; }
    /// Codes handed out so far, newest last.
    const QStringList& codes() const { return m_codes; }
    /// Token requests the fake accepted.
    int exchanges() const { return m_exchanges; }

private:
    struct Grant
    {
        QString redirectUri;
        QString challenge;
    };

    FakeAnswer authorize(const RecordedRequest& request);
    FakeAnswer token(const RecordedRequest& request);
    FakeAnswer identity(const RecordedRequest& request) const;
    QJsonObject tokenAnswer();
    bool clientPresented(const RecordedRequest& request) const;

    QString m_name;
    HttpFake m_http;
    Account m_account;
    QUrl m_callback;
    bool m_denyNext = false;
    QList<FakeAnswer> m_tokenFailures;
    QHash<QString, Grant> m_grants;
    QStringList m_accessTokens;
    QStringList m_refreshTokens;
    QStringList m_codes;
    int m_exchanges = 0;
};

} // namespace ovra::test
