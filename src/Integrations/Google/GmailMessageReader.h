#pragma once

#include "GmailFullMessage.h"
#include "GmailMessageFull.h"

#include <QString>
#include <optional>

namespace ovra::gmail {

/// Parts nested deeper than this below the payload are never searched for a body.
constexpr int kMaxPartDepth = 9;

/// The first part (depth first) of `mimeType` whose data decodes to non-empty text; `depth`
/// counts from the payload's own parts, which sit at 0 like the payload.
std::optional<QString> findBodyText(const GmailPartFull& part, const QString& mimeType, int depth);
/// The message with its headers looked up by name (any case, first wins) and its body: the
/// plain part untouched, else the HTML part as text, else empty.
GmailFullMessage parseFullMessage(const GmailMessageFull& message);
/// Base64url text (padding optional) read as UTF-8; empty when it is not both.
QString decodeBodyData(const QString& data);
/// The visible text of an HTML body, trimmed.
QString htmlToPlainText(const QString& html);
/// The address of a From value: between the first "<" and ">", else the whole value when it
/// holds "@", else none.
std::optional<QString> extractEmailAddress(const QString& value);

} // namespace ovra::gmail
