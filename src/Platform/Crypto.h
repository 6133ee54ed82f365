#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace ovra {

/// A failed cryptographic operation: bad key or input size, an authentication failure on open,
/// or the library itself failing (no randomness available).
class CryptoError : public Error
{
public:
    explicit CryptoError(const QString& message);
};

/// SHA-256, HMAC-SHA256, HKDF-SHA256, AES-256-GCM and random bytes over OpenSSL.
namespace Crypto {

inline constexpr int kSha256Size = 32;
inline constexpr int kAesKeySize = 32;
inline constexpr int kNonceSize = 12;
inline constexpr int kTagSize = 16;

QByteArray sha256(const QByteArray& data);
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);

/// RFC 5869 extract-and-expand; `length` is 1 to 8160 bytes (255 blocks). Throws CryptoError.
QByteArray hkdfSha256(const QByteArray& inputKey, const QByteArray& salt, const QByteArray& info,
                      int length);

/// `count` bytes from the system's secure generator. Throws CryptoError when it has none.
QByteArray randomBytes(int count);

/// AES-256-GCM under a fresh random nonce, returned in the combined form
/// nonce (12) | ciphertext | tag (16). `key` must be 32 bytes. Throws CryptoError.
QByteArray seal(const QByteArray& key, const QByteArray& plaintext, const QByteArray& aad = {});

/// Opens a combined box made by seal(). Throws CryptoError on a wrong key size, a box shorter
/// than nonce and tag, or when the tag does not match (wrong key, altered box or AAD).
QByteArray open(const QByteArray& key, const QByteArray& combined, const QByteArray& aad = {});

} // namespace Crypto
} // namespace ovra
