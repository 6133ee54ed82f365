#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace ovra {

struct IMAPBodyPart;

/// Lenient decoding of mail text: nothing here fails on malformed or truncated input; bytes
/// that cannot be read in their declared form fall back to a readable guess.
namespace mime {

/// Header text with RFC 2047 encoded words decoded (charset honoured; whitespace between
/// adjacent encoded words dropped) and raw 8-bit bytes read as UTF-8, else Latin-1.
QString decodeHeader(QByteArrayView raw);
/// Bytes in `charset` to text; unknown or missing charsets read as UTF-8, else Latin-1. When
/// `mayBeCut`, an incomplete multi-byte sequence at the end (a cut body) is dropped.
QString decodeCharset(QByteArrayView bytes, QByteArrayView charset, bool mayBeCut);
/// Undoes a Content-Transfer-Encoding ("base64", "quoted-printable"; others pass through).
/// A cut at the end (half a base64 group, a lone "=") is dropped.
QByteArray decodeTransfer(const QByteArray& bytes, const QByteArray& encoding);
/// Readable text of the first text part of a (possibly cut) body, given its structure:
/// text/plain preferred, text/html stripped of markup as a fallback.
std::optional<QString> bodyText(QByteArrayView body, const IMAPBodyPart& structure);

} // namespace mime
} // namespace ovra
