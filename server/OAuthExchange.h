#pragma once

#include "ProviderAccount.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace ovra {
class Clock;
} // namespace ovra

namespace ovra::server {

struct OAuthProvider;

/// The server side of an authorization: trades the code at the provider's token endpoint and
/// asks its identity endpoint whose account the tokens are for.
class OAuthExchange
{
public:
    OAuthExchange(QNetworkAccessManager& network, const Clock& clock);

    /// Throws OAuthFailure when the provider refuses or answers without what is needed.
    QCoro::Task<ProviderAccount> connect(const OAuthProvider& provider, QString code,
                                         QUrl redirectUri, QByteArray verifier, QString service);

private:
    QCoro::Task<QJsonObject> tokens(const OAuthProvider& provider, const QString& code,
                                    const QUrl& redirectUri, const QByteArray& verifier);
    QCoro::Task<QJsonObject> identity(const OAuthProvider& provider, const QString& accessToken);
    /// The JSON object answered with 200; throws OAuthFailure with `reason` otherwise.
    QCoro::Task<QJsonObject> send(QNetworkRequest request, QByteArray method, QByteArray body,
                                  QString title, QString reason);

    QNetworkAccessManager& m_network;
    const Clock& m_clock;
};

} // namespace ovra::server
