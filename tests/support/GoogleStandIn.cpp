#include "GoogleStandIn.h"

#include "AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace ovra::test {

GoogleStandIn::GoogleStandIn()
{
    QDir().mkpath(AppPaths::configDir());
    QFile config(AppPaths::configDir() + QStringLiteral("/google.json"));
    EXPECT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QJsonDocument(QJsonObject{{"GOOGLE_CLIENT_ID", kClientId},
                                           {"GOOGLE_ACCOUNTS_URL", http.baseUrl().toString()},
                                           {"GOOGLE_OAUTH_URL", http.baseUrl().toString()}})
                     .toJson());
    http.on("POST", QStringLiteral("/token"), [this](const RecordedRequest&) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QJsonObject claims{{"sub", "google-sub-1"},
                                 {"email", "ann@example.com"},
                                 {"iss", "https://accounts.google.com"},
                                 {"aud", kClientId},
                                 {"nonce", m_nonce},
                                 {"exp", now + 3600},
                                 {"iat", now}};
        const QByteArray payload =
            QJsonDocument(claims)
                .toJson(QJsonDocument::Compact)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        return FakeAnswer::json(QJsonDocument(QJsonObject{
            {"access_token", "ya29.app"},
            {"refresh_token", "1//refresh"},
            {"expires_in", 3600},
            {"token_type", "Bearer"},
            {"id_token", "eyJhbGciOiJSUzI1NiJ9." + QString::fromLatin1(payload) + ".c2ln"}}));
    });
}

std::unique_ptr<QNetworkReply> GoogleStandIn::consent(const QUrl& consentPage)
{
    const QUrlQuery page(consentPage);
    m_nonce = page.queryItemValue(QStringLiteral("nonce"));
    QUrl redirect(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    redirect.setQuery(QUrlQuery{{QStringLiteral("code"), QStringLiteral("4/code")},
                                {QStringLiteral("state"), page.queryItemValue("state")}});
    return std::unique_ptr<QNetworkReply>(m_network.get(QNetworkRequest(redirect)));
}

} // namespace ovra::test
