#pragma once

#include <QByteArray>
#include <QString>

namespace ovra::server {

/// Salted PBKDF2-HMAC-SHA256 password hashes, stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>".
class PasswordHasher
{
public:
    explicit PasswordHasher(int iterations);

    QString hash(const QString& password) const;
    /// Constant-time check; a malformed stored value never matches.
    static bool verify(const QString& password, const QString& stored);

    /// Cryptographically random bytes.
    static QByteArray randomBytes(int count);

private:
    int m_iterations;
};

} // namespace ovra::server
