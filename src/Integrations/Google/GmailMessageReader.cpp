#include "GmailMessageReader.h"

#include "HtmlToText.h"

#include <QStringDecoder>

namespace ovra::gmail {
namespace {

// Enough for any reply's quoted text; the converter stops there.
constexpr qsizetype kMaxHtmlText = 1'000'000;

std::optional<QString> header(const GmailPayloadFull& payload, QStringView name)
{
    for (const MessageHeader& h : payload.headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return std::nullopt;
}

std::optional<QString> ownBodyText(const GmailPartFull& part, const QString& mimeType)
{
    if (part.mimeType != mimeType || !part.body || !part.body->data)
        return std::nullopt;
    QString text = decodeBodyData(*part.body->data);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The payload counts as depth 0 and so do its own parts.
std::optional<QString> findInPayload(const GmailPayloadFull& payload, const QString& mimeType)
{
    if (auto text = ownBodyText(payload, mimeType))
        return text;
    for (const GmailPartFull& part : payload.parts) {
        if (auto text = findBodyText(part, mimeType, 0))
            return text;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> findBodyText(const GmailPartFull& part, const QString& mimeType, int depth)
{
    if (depth > kMaxPartDepth)
        return std::nullopt;
    if (auto text = ownBodyText(part, mimeType))
        return text;
    for (const GmailPartFull& child : part.parts) {
        if (auto text = findBodyText(child, mimeType, depth + 1))
            return text;
    }
    return std::nullopt;
}

GmailFullMessage parseFullMessage(const GmailMessageFull& message)
{
    const GmailPayloadFull& payload = message.payload;
    GmailFullMessage out;
    out.messageId = message.id;
    out.threadId = message.threadId;
    out.internetMessageId = header(payload, u"message-id");
    out.from = header(payload, u"from").value_or(QString());
    out.replyTo = header(payload, u"reply-to");
    out.to = header(payload, u"to").value_or(QString());
    out.cc = header(payload, u"cc");
    out.subject = header(payload, u"subject").value_or(QString());
    out.inReplyTo = header(payload, u"in-reply-to");
    out.references = header(payload, u"references");
    if (auto plain = findInPayload(payload, QStringLiteral("text/plain")))
        out.bodyPlainText = *plain;
    else if (auto html = findInPayload(payload, QStringLiteral("text/html")))
        out.bodyPlainText = htmlToPlainText(*html);
    return out;
}

QString decodeBodyData(const QString& data)
{
    // RFC 4648 section 5; Gmail may leave out the trailing "=".
    QByteArray bytes = data.toLatin1();
    bytes.replace('-', '+').replace('_', '/');
    if (const qsizetype rest = bytes.size() % 4; rest != 0)
        bytes.append(4 - rest, '=');
    const auto decoded =
        QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*decoded);
    return utf8.hasError() ? QString() : text;
}

QString htmlToPlainText(const QString& html)
{
    return mime::htmlToText(html, kMaxHtmlText).trimmed();
}

std::optional<QString> extractEmailAddress(const QString& value)
{
    const qsizetype open = value.indexOf(QLatin1Char('<'));
    const qsizetype close = value.indexOf(QLatin1Char('>'));
    if (open >= 0 && close > open)
        return value.mid(open + 1, close - open - 1);
    if (value.contains(QLatin1Char('@')))
        return value;
    return std::nullopt;
}

} // namespace ovra::gmail
