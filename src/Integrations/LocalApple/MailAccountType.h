#pragma once

#include <QString>

namespace ovra {

/// Which kind of account a local Mail message came through.
enum class MailAccountType
{
    icloud,
    gmail,
    exchange,
    imap,
    unknown,
};

namespace mailAccountType {
/// "icloud", "gmail", ...
QString rawValue(MailAccountType type);
/// Throws DecodeError on an unknown raw value.
MailAccountType fromRawValue(const QString& raw);
/// From the URL of the message's mailbox, compared in lower case.
MailAccountType detect(const QString& mailboxUrl);
} // namespace mailAccountType

} // namespace ovra
