#pragma once

#include "HttpFake.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <memory>

namespace ovra::test {

/// Google's consent and token endpoints on loopback, named in the config folder for the app
/// made after it. The token endpoint answers for "google-sub-1" (ann@example.com) with an ID
/// token carrying the nonce of the consent page last completed.
class GoogleStandIn
{
public:
    static inline const QString kClientId = QStringLiteral("client-1.apps.example");

    GoogleStandIn();

    /// The user agrees on `consentPage` (the address the app opened): the browser goes on to
    /// the app's redirect with a code and the page's state.
    std::unique_ptr<QNetworkReply> consent(const QUrl& consentPage);

    HttpFake http;

private:
    QString m_nonce;
    QNetworkAccessManager m_network;
};

} // namespace ovra::test
