#pragma once

// A user signed in to a real ovra-server with Microsoft connection rows, a fake Graph that also
// plays the identity platform's token endpoint for the server's refresh route, and the
// Microsoft manager built over them.

#include "Await.h"
#include "Clock.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "Json.h"
#include "MicrosoftAuthManager.h"
#include "MicrosoftFixtures.h"
#include "NotificationCenter.h"
#include "ServerFixture.h"
#include "SignedInUser.h"
#include "SupabaseClient.h"
#include "UserDefaults.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>

namespace ovra::test {

class MicrosoftBackendTest : public ::testing::Test
{
protected:
    static inline const QString kTokenPath = QStringLiteral("/common/oauth2/v2.0/token");
    static inline const QString kUnread = QStringLiteral("/v1.0/me/mailFolders/inbox/messages");
    static inline const QString kFlagged = QStringLiteral("/v1.0/me/messages");
    static inline const QString kEvents = QStringLiteral("/v1.0/me/calendarView");
    static inline const QString kChats = QStringLiteral("/v1.0/me/chats");
    static inline const QString kClientId = QStringLiteral("client-123");
    static inline const QString kClientSecret = QStringLiteral("secret-456");

    MicrosoftBackendTest()
    {
        for (const QString& path : {kUnread, kFlagged, kEvents, kChats})
            graph.on("GET", path, FakeAnswer::json(valueList({})));
    }

    /// The server's Microsoft app registration: a confidential one, refreshed at the fake.
    void registerApp(server::ServerOptions& options)
    {
        for (server::OAuthProvider& p : options.oauthProviders) {
            if (p.name != QLatin1String("microsoft"))
                continue;
            p.clientId = kClientId;
            p.clientSecret = kClientSecret;
            p.tokenUrl = graph.url(kTokenPath);
        }
    }

    std::unique_ptr<MicrosoftAuthManager> makeManager()
    {
        auto manager = std::make_unique<MicrosoftAuthManager>(*user.manager, http, defaults, center,
                                                              clock, [this](const QUrl& url) {
                                                                  opened.append(url);
                                                                  return true;
                                                              });
        await(manager->loadAccounts());
        return manager;
    }

    /// Inserts a row as the back end's function would, and returns its id.
    QUuid insertRow(const QString& microsoftUserId, const QString& accessToken,
                    std::optional<QDateTime> expiresAt = std::nullopt,
                    std::optional<QString> refreshToken = QStringLiteral("refresh-1"),
                    QJsonValue metadata = QJsonValue::Null)
    {
        QJsonObject row{{"user_id", user.id()},
                        {"microsoft_user_id", microsoftUserId},
                        {"microsoft_user_email", microsoftUserId + "@contoso.com"},
                        {"access_token", accessToken},
                        {"metadata", metadata}};
        if (refreshToken)
            row.insert("refresh_token", *refreshToken);
        if (expiresAt)
            row.insert("expires_at", json::toIso8601(*expiresAt));
        const QJsonArray written =
            await(user.client().from("microsoft_connections").insert(row).select().execute());
        return *json::parseUuid(written.at(0).toObject().value("id").toString());
    }

    QJsonObject storedRow(const QUuid& id)
    {
        const QJsonArray rows = await(user.client()
                                          .from("microsoft_connections")
                                          .select()
                                          .eq("id", json::uuidString(id))
                                          .execute());
        return rows.isEmpty() ? QJsonObject{} : rows.at(0).toObject();
    }

    void setStored(const QUuid& id, const QJsonObject& values)
    {
        await(user.client()
                  .from("microsoft_connections")
                  .update(values)
                  .eq("id", json::uuidString(id))
                  .execute());
    }

    HttpFake graph;
    ManualClock clock{QDateTime::currentDateTimeUtc(), QTimeZone("Europe/Berlin")};
    ServerFixture server{ServerFixture::Options{
        .clock = &clock, .configure = [this](auto& options) { registerApp(options); }}};
    SignedInUser user{server, QStringLiteral("ann@example.com")};
    QNetworkAccessManager network;
    HttpClient http{&network};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    QList<QUrl> opened;
};

} // namespace ovra::test
