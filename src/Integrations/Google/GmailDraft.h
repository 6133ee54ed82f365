#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace ovra {

/// A reply saved as a Gmail draft: the RFC 5322 text and the API's "raw" form of it. Header
/// values may come from a received mail, so line breaks are dropped from them and non-ASCII
/// text is sent as RFC 2047 encoded words.
struct GmailDraft
{
    QString to;
    std::optional<QString> cc;
    QString subject;
    QString body;
    std::optional<QString> threadId;
    std::optional<QString> inReplyTo;
    std::optional<QString> references;

    /// Header lines (CR LF), a blank line, then the body as given, in UTF-8.
    QByteArray messageText() const;
    /// messageText() in base64url without padding.
    QByteArray raw() const;
    /// The JSON body of the drafts.create request.
    QByteArray requestBody() const;

    /// `value` without CR or LF, with non-ASCII text in encoded words (folded).
    static QByteArray unstructuredHeader(const QString& value);
    /// An address list whose non-ASCII display names become encoded words.
    static QByteArray addressHeader(const QString& value);
};

} // namespace ovra
