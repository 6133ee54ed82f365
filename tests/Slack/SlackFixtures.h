#pragma once

// A Slack workspace played on loopback with the Web API's documented answers: conversations by
// type, each one's history, users and permalinks; a store holding the workspace and its token.

#include "Await.h"
#include "HttpFake.h"
#include "LaterKeychain.h"
#include "SlackKeychainManager.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovra::test {

inline QJsonObject slackMessage(const QString& user, const QString& text, const QString& ts)
{
    QJsonObject m{{"type", "message"}, {"text", text}, {"ts", ts}};
    if (!user.isEmpty())
        m.insert("user", user);
    return m;
}

inline FakeAnswer slackOk(QJsonObject body)
{
    body.insert("ok", true);
    return FakeAnswer::json(QJsonDocument(body));
}

inline FakeAnswer slackError(const QString& code, int status = 200)
{
    return FakeAnswer::json(QJsonDocument(QJsonObject{{"ok", false}, {"error", code}}), status);
}

/// The workspace "Acme" (team T1, the user U0ME) with its token in a fresh store.
struct SlackStoreFixture
{
    static inline const QString kToken = QStringLiteral("xoxp-acme-token");

    SlackStoreFixture()
    {
        acme.id = QUuid::createUuid();
        acme.teamId = QStringLiteral("T1");
        acme.teamName = QStringLiteral("Acme");
        acme.userId = QStringLiteral("U0ME");
        acme.addedAt = QDateTime::currentDateTimeUtc();
        await(store.saveWorkspace(acme));
        await(store.saveTokens(
            {acme.id, kToken, SlackWorkspaceTokens::TokenType::user, std::nullopt}));
    }

    /// Answers at once unless a test sets answersLater.
    test::LaterKeychain keychain{false};
    SlackKeychainManager store{keychain};
    SlackWorkspace acme;
};

/// Slack's Web API under "/api": set the conversations, histories and users, then ask.
class FakeSlack
{
public:
    FakeSlack()
    {
        http.on("GET", "/api/conversations.list", [this](const RecordedRequest& r) {
            const QString types = r.query.queryItemValue("types", QUrl::FullyDecoded);
            if (const auto failure = listFailures.find(types); failure != listFailures.end())
                return *failure;
            return slackOk({{"channels", conversations.value(types)}});
        });
        http.on("GET", "/api/conversations.history", [this](const RecordedRequest& r) {
            return slackOk({{"messages", histories.value(r.query.queryItemValue(
                                             "channel", QUrl::FullyDecoded))}});
        });
        http.on("GET", "/api/users.info", [this](const RecordedRequest& r) {
            const QString id = r.query.queryItemValue("user", QUrl::FullyDecoded);
            if (!users.contains(id))
                return slackError("user_not_found");
            return slackOk(
                {{"user",
                  QJsonObject{{"id", id},
                              {"name", id.toLower()},
                              {"profile", QJsonObject{{"display_name", users.value(id)}}}}}});
        });
        http.on("GET", "/api/chat.getPermalink", [this](const RecordedRequest& r) {
            return slackOk(
                {{"permalink",
                  http.url("/archives/" + r.query.queryItemValue("channel", QUrl::FullyDecoded) +
                           "/p" + r.query.queryItemValue("message_ts", QUrl::FullyDecoded))
                      .toString()}});
        });
    }

    QUrl baseUrl() const { return http.url("/api"); }
    int count(const QString& method) const { return http.requests("GET", "/api/" + method).size(); }

    HttpFake http;
    /// By the "types" asked for.
    QHash<QString, QJsonArray> conversations;
    QHash<QString, FakeAnswer> listFailures;
    /// By channel id.
    QHash<QString, QJsonArray> histories;
    /// Display names by user id.
    QHash<QString, QString> users;
};

} // namespace ovra::test
