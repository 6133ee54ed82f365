// Helpers for tests of what the server holds for clients: users' rows large enough to matter,
// and clients that take nothing they are sent.
#pragma once

#include "RawHttpConnection.h"
#include "ServerFixture.h"

#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

namespace ovra::test {

/// Saves an account of the session's user; the answer's status.
inline int saveAccount(ServerFixture& server, const QJsonObject& session, const QString& provider,
                       const QString& remoteId, const QJsonValue& metadata)
{
    return server
        .request(
            "POST", "/rest/v1/connected_accounts",
            QJsonDocument(QJsonObject{{"user_id", session.value("user").toObject().value("id")},
                                      {"provider", provider},
                                      {"provider_account_id", remoteId},
                                      {"metadata", metadata}}),
            session.value("access_token").toString())
        .status;
}

/// Saves a Slack account of the session's user whose metadata holds a note of `noteBytes`; the
/// answer's status.
inline int saveLargeAccount(ServerFixture& server, const QJsonObject& session,
                            const QString& remoteId, qsizetype noteBytes)
{
    return saveAccount(server, session, "slack", remoteId,
                       QJsonObject{{"note", QString(noteBytes, 'a')}});
}

/// The server's end of `client`'s connection, while open (closing included).
inline QTcpSocket* serverEnd(ServerFixture& server, RawHttpConnection& client)
{
    for (QTcpSocket* s : server.server().findChildren<QTcpSocket*>())
        if (s->peerPort() == client.socket().localPort() &&
            s->state() != QAbstractSocket::UnconnectedState)
            return s;
    return nullptr;
}

/// Connects `client` to take nothing it is sent, with a small send buffer in the server's kernel:
/// past what the client's kernel holds, what it leaves untaken waits in the server. Returns the
/// server's end.
inline QTcpSocket* connectTakingNothing(ServerFixture& server, RawHttpConnection& client)
{
    QTcpSocket* end = nullptr;
    if (!client.waitForConnected() ||
        !QTest::qWaitFor([&] { return (end = serverEnd(server, client)) != nullptr; },
                         int(kWaitLimit.count())))
        return nullptr;
    end->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    client.stopTaking();
    return end;
}

} // namespace ovra::test
