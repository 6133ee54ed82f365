#pragma once

#include "ProviderAccount.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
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
    /// Each authorization's exchanges together end after `deadlineSeconds`.
    OAuthExchange(QNetworkAccessManager& network, const Clock& clock, int deadlineSeconds);

    /// What a refresh-token grant brought: new tokens, or the provider's refusal of the
    /// refresh token itself ("invalid_grant": the user has to connect again).
    struct Refreshed
    {
        bool refused = false;
        QJsonObject tokens;
    };

    /// Throws OAuthFailure when the provider refuses, answers without what is needed or has
    /// not answered by the deadline.
    QCoro::Task<ProviderAccount> connect(const OAuthProvider& provider, QString code,
                                         QUrl redirectUri, QByteArray verifier, QString service);

    /// Trades a refresh token with the server's client secret. Throws OAuthFailure when the
    /// provider cannot be reached or fails otherwise.
    QCoro::Task<Refreshed> refresh(const OAuthProvider& provider, QString refreshToken);

private:
    QCoro::Task<QJsonObject> tokens(const OAuthProvider& provider, const QString& code,
                                    const QUrl& redirectUri, const QByteArray& verifier,
                                    QDeadlineTimer deadline);
    QCoro::Task<QJsonObject> identity(const OAuthProvider& provider, const QString& accessToken,
                                      QDeadlineTimer deadline);
    /// The JSON object answered with 200; throws OAuthFailure with `reason` otherwise.
    QCoro::Task<QJsonObject> send(QNetworkRequest request, QByteArray method, QByteArray body,
                                  QString title, QString reason, QDeadlineTimer deadline);

    QNetworkAccessManager& m_network;
    const Clock& m_clock;
    int m_deadlineMs;
};

} // namespace ovra::server
