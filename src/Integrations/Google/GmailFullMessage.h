#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// A received Gmail message reduced to what a reply needs: addresses, subject, threading
/// headers (values as the API gave them) and a plain-text body.
struct GmailFullMessage
{
    /// Gmail's id of the message.
    QString messageId;
    QString threadId;
    /// The Message-ID header, which a reply names in In-Reply-To and References.
    std::optional<QString> internetMessageId;
    QString from;
    /// Where replies go instead of From, when the sender asked for it.
    std::optional<QString> replyTo;
    QString to;
    std::optional<QString> cc;
    QString subject;
    QString bodyPlainText;
    std::optional<QString> inReplyTo;
    std::optional<QString> references;

    friend bool operator==(const GmailFullMessage&, const GmailFullMessage&) = default;
};

} // namespace ovra
