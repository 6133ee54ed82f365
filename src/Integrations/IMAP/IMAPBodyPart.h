#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

namespace ovra {

class IMAPValue;

/// One node of a message's BODYSTRUCTURE (RFC 3501 section 7.4.2), names lower-cased.
struct IMAPBodyPart
{
    QByteArray type = QByteArrayLiteral("text");
    QByteArray subtype = QByteArrayLiteral("plain");
    QMap<QByteArray, QByteArray> parameters;
    QByteArray encoding = QByteArrayLiteral("7bit");
    /// "attachment", "inline" or empty.
    QByteArray disposition;
    QList<IMAPBodyPart> parts;

    bool isMultipart() const { return type == "multipart"; }
    /// True when this part or any part below it is marked as an attachment.
    bool hasAttachment() const;

    /// Reads a BODYSTRUCTURE (or BODY) list; malformed input gives a plain text part.
    static IMAPBodyPart fromValue(const IMAPValue& value);
};

} // namespace ovra
