#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

namespace ovra {

class UserDefaults;

/// Certificates the user chose to trust for a mail server on this machine (a local bridge
/// with its own certificate), one per host and port. Only loopback hosts can be trusted, and
/// only the exact certificate chosen: any other certificate there is checked as usual.
class IMAPTrustedCertificates
{
public:
    explicit IMAPTrustedCertificates(UserDefaults& defaults);

    /// 127.0.0.0/8, ::1 and "localhost".
    static bool isLocalHost(const QString& host);
    /// The SHA-256 digest of the certificate's DER form, as colon-separated hex pairs.
    static QString fingerprint(const QSslCertificate& certificate);

    /// Stores the choice for `host` and `port`, replacing an earlier one; ignored for a host
    /// that is not on this machine.
    void trust(const QString& host, int port, const QSslCertificate& certificate);
    /// The SHA-256 digest trusted for `host` and `port`, or empty.
    QByteArray trustedDigest(const QString& host, int port) const;

private:
    static QString key(const QString& host, int port);

    UserDefaults& m_defaults;
};

} // namespace ovra
