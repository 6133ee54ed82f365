#pragma once

#include "Error.h"
#include <QByteArray>

#include <QString>

namespace ovra {

/// Encrypts the secrets kept in the back end (OAuth tokens, IMAP passwords) under a key
/// derived from the signed-in user's id, so every machine of that user can read them back.
/// The stored text is Base64 of the AES-256-GCM combined box (nonce 12 | ciphertext | tag 16).
class TokenEncryption
{
public:
    /// The fixed texts of the key derivation; every machine of a user must use the same.
    struct Parameters
    {
        QString keyLabel;
        QString salt;
        QString info;

        /// The values every installation uses unless configured otherwise.
        static Parameters defaults();
        /// TOKEN_ENCRYPTION_KEY_LABEL, TOKEN_ENCRYPTION_SALT and TOKEN_ENCRYPTION_INFO from the
        /// configuration, each falling back to its default.
        static Parameters fromConfig();
    };

    class EncryptionError : public Error
    {
    public:
        enum class Kind
        {
            invalidKey,
            encryptionFailed,
            decryptionFailed,
            invalidData
        };

        explicit EncryptionError(Kind kind);
        Kind kind() const { return m_kind; }
        /// The text shown to the user.
        QString description() const { return QString::fromStdString(what()); }

    private:
        Kind m_kind;
    };

    explicit TokenEncryption(Parameters parameters);

    /// Throws EncryptionError. `userId` is the upper-case UUID text; another form of the same
    /// id derives another key.
    QString encrypt(const QString& plaintext, const QString& userId) const;
    /// Throws EncryptionError: invalidData for text that is not Base64, decryptionFailed for a
    /// box that is too short, altered or sealed for another user.
    QString decrypt(const QString& encrypted, const QString& userId) const;

private:
    QByteArray deriveKey(const QString& userId) const;

    Parameters m_parameters;
};

} // namespace ovra
