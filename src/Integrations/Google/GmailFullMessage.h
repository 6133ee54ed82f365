#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// A received Gmail message reduced to what a reply needs: addresses, subject, threading
/// headers (values as the API gave them) and a plain-text body.
struct GmailFullMessage
{
    QString messageId;
    QString threadId;
    QString from;
    QString to;
    std::optional<QString> cc;
    QString subject;
    QString bodyPlainText;
    std::optional<QString> inReplyTo;
    std::optional<QString> references;

    friend bool operator==(const GmailFullMessage&, const GmailFullMessage&) = default;
};

} // namespace ovra
