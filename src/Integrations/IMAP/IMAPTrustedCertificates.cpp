#include "IMAPTrustedCertificates.h"

#include "UserDefaults.h"

#include <QCryptographicHash>
#include <QHostAddress>

namespace ovra {

IMAPTrustedCertificates::IMAPTrustedCertificates(UserDefaults& defaults) : m_defaults(defaults) {}

bool IMAPTrustedCertificates::isLocalHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString IMAPTrustedCertificates::fingerprint(const QSslCertificate& certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString IMAPTrustedCertificates::key(const QString& host, int port)
{
    return QStringLiteral("imapTrustedCertificate.%1:%2").arg(host.toLower()).arg(port);
}

void IMAPTrustedCertificates::trust(const QString& host, int port,
                                    const QSslCertificate& certificate)
{
    if (!isLocalHost(host) || certificate.isNull())
        return;
    m_defaults.setString(
        key(host, port),
        QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex()));
}

QByteArray IMAPTrustedCertificates::trustedDigest(const QString& host, int port) const
{
    if (!isLocalHost(host))
        return {};
    const auto hex = m_defaults.string(key(host, port));
    return hex ? QByteArray::fromHex(hex->toLatin1()) : QByteArray();
}

} // namespace ovra
