// Helpers for tests of what the server holds for clients: users' rows large enough to matter,
// and clients that take nothing they are sent.
#pragma once

#include "RawHttpConnection.h"
#include "ServerFixture.h"
#include "Sqlite.h"

#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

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

/// Sets the metadata of the account `remoteId` to a note of `noteBytes` in the store itself, as
/// no write could where the bound of one write is smaller than the row; the row's id.
inline QString storeNote(ServerFixture& server, const QString& remoteId, qsizetype noteBytes)
{
    SqliteStatement store = server.server().database().prepare(
        "UPDATE connected_accounts SET metadata = ? WHERE provider_account_id = ? RETURNING id");
    store.bind(1, QString::fromUtf8(QJsonDocument(QJsonObject{{"note", QString(noteBytes, 'a')}})
                                        .toJson(QJsonDocument::Compact)));
    store.bind(2, remoteId);
    return store.step() ? store.text(0) : QString();
}

/// Signs up a user who stores `rows` Slack accounts, remote ids "0", "1" and on, each with a note
/// of `noteBytes`; the user's session.
inline QJsonObject userWithLargeAccounts(ServerFixture& server, int rows, qsizetype noteBytes)
{
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    for (int i = 0; i < rows; ++i)
        EXPECT_EQ(saveLargeAccount(server, session, QString::number(i), noteBytes), 201) << i;
    return session;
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

/// Sends `request` on `client`, connected to take nothing, and waits until the server holds some
/// of its answer; whether it came to that.
inline bool answerWaitsUntaken(ServerFixture& server, RawHttpConnection& client,
                               const QByteArray& request)
{
    const QPointer<QTcpSocket> end = connectTakingNothing(server, client);
    if (!end)
        return false;
    client.write(request);
    return QTest::qWaitFor([&] { return end && end->bytesToWrite() > 0; }, int(kWaitLimit.count()));
}

} // namespace ovra::test
