#pragma once

#include "AccountManager.h"
#include "Clock.h"
#include "GoogleAuthConfig.h"
#include "GoogleKeychainManager.h"
#include "GoogleTokenClient.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "LaterKeychain.h"
#include "NotificationCenter.h"
#include "PersistenceController.h"
#include "UserDefaults.h"

#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

namespace ovra::test {

inline const QString kTokenPath = QStringLiteral("/token");
inline const QString kRevokePath = QStringLiteral("/revoke");
inline const QString kTestClientId = QStringLiteral("client-123.apps.example");

/// Google's token endpoint played by an HttpFake, with the per-account stores over an
/// in-memory keychain and store.
class GoogleFixture : public ::testing::Test
{
protected:
    /// A token endpoint answer to a refresh or code exchange.
    static FakeAnswer tokenAnswer(const QString& access, std::optional<QString> refresh = {},
                                  int expiresIn = 3600)
    {
        QJsonObject o{{QStringLiteral("access_token"), access},
                      {QStringLiteral("expires_in"), expiresIn},
                      {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
        if (refresh)
            o.insert(QStringLiteral("refresh_token"), *refresh);
        return FakeAnswer::json(QJsonDocument(o));
    }

    OAuthTokens tokensExpiringIn(qint64 seconds,
                                 std::optional<QString> refresh = QStringLiteral("r-1"))
    {
        return {QStringLiteral("a-1"), refresh, clock.now().addSecs(seconds),
                QStringLiteral("Bearer")};
    }

    QList<RecordedRequest> tokenRequests() const { return fake.requests("POST", kTokenPath); }

    HttpFake fake;
    QNetworkAccessManager network;
    HttpClient http{&network};
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC)};
    QHash<QString, QString> configValues{{QStringLiteral("GOOGLE_CLIENT_ID"), kTestClientId}};
    GoogleAuthConfig config{GoogleAuthConfig::endpointsAt(fake.baseUrl(), fake.baseUrl()),
                            [this](const QString& key) -> std::optional<QString> {
                                if (auto it = configValues.constFind(key);
                                    it != configValues.constEnd())
                                    return *it;
                                return std::nullopt;
                            }};
    GoogleTokenClient tokenClient{http, config, clock};
    /// Answers at once unless a test sets answersLater.
    LaterKeychain keychain{false};
    GoogleKeychainManager googleKeychain{keychain, tokenClient};
    PersistenceController persistence{QStringLiteral(":memory:")};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
};

} // namespace ovra::test
