#pragma once

#include "IMAPEmail.h"
#include "IMAPResponse.h"

#include <optional>

namespace ovra {

/// Turns FETCH data into `IMAPEmail` values; pure functions over the parsed reply.
namespace imapMessage {

/// The items every fetch asks for; the preview is the first 500 bytes of the body.
inline constexpr char kFetchItems[] =
    "(UID FLAGS INTERNALDATE ENVELOPE BODYSTRUCTURE BODY.PEEK[TEXT]<0.500>)";
/// The bytes of body the fetch asks for; a server sending more is not read further.
inline constexpr qsizetype kBodyPeekBytes = 500;
inline constexpr int kPreviewLength = 200;

/// Used when the envelope names no usable sender.
IMAPEmailAddress placeholderSender();
/// Used when the envelope names no recipient.
IMAPEmailAddress placeholderRecipient();

/// The message of one FETCH response, or nothing when it carries no UID. `uidValidity`
/// qualifies the UID in the id; `now` stands in for an unreadable internal date.
std::optional<IMAPEmail> emailFromFetch(const IMAPFetchData& data, quint32 uidValidity,
                                        const QDateTime& now);
/// "17-Jul-1996 02:44:25 -0700" (RFC 3501 date-time; the day may be space-padded).
std::optional<QDateTime> parseInternalDate(QByteArrayView text);
/// Line ends to spaces, trimmed, cut to `kPreviewLength` characters plus "..."; empty gives
/// nothing.
std::optional<QString> previewFrom(const QString& text);
/// The `limit` highest UIDs in ascending order (newest last); duplicates removed.
QList<quint32> newestUids(QList<quint32> uids, int limit);

} // namespace imapMessage
} // namespace ovra
