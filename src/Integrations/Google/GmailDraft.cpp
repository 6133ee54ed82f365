#include "GmailDraft.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace ovra {
namespace {

// An encoded word is at most 75 characters (RFC 2047 section 2): "=?UTF-8?B?" and "?=" leave
// 63 for base64, i.e. 45 bytes of text.
constexpr qsizetype kMaxWordBytes = 45;
const QByteArray kFold = QByteArrayLiteral("\r\n ");

QString withoutLineBreaks(QString value)
{
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    return value;
}

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

// Whole code points per word: a word must decode on its own (RFC 2047 section 5).
QByteArray encodedWords(const QString& text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length - 1;
        if (chunk.size() + bytes.size() > kMaxWordBytes) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words.append(chunk);
    QList<QByteArray> encoded;
    for (const QByteArray& word : std::as_const(words))
        encoded.append("=?UTF-8?B?" + word.toBase64() + "?=");
    // White space between adjacent encoded words is not part of the text (section 6.2).
    return encoded.join(kFold);
}

// Commas inside quotes or angle brackets do not separate addresses.
QStringList splitAddresses(const QString& list)
{
    QStringList out;
    QString current;
    bool quoted = false;
    int angle = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (c == u'\\' && quoted && i + 1 < list.size()) {
            current += c;
            current += list[++i];
            continue;
        }
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'<')
            ++angle;
        else if (!quoted && c == u'>' && angle > 0)
            --angle;
        if (c == u',' && !quoted && angle == 0) {
            out.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty() || out.isEmpty())
        out.append(current.trimmed());
    return out;
}

QString unquoted(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
        name = name.mid(1, name.size() - 2);
        name.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        name.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    }
    return name;
}

// Only a display name may be an encoded word; an address itself stays as it is.
QByteArray mailbox(const QString& address)
{
    if (isAscii(address))
        return address.toUtf8();
    static const QRegularExpression nameAddr(QStringLiteral("^(.*?)\\s*(<[^<>]*>)$"));
    const QRegularExpressionMatch m = nameAddr.match(address);
    if (!m.hasMatch())
        return address.toUtf8();
    const QString name = unquoted(m.captured(1));
    if (isAscii(name))
        return address.toUtf8();
    return encodedWords(name) + ' ' + m.captured(2).toUtf8();
}

// Message ids are ASCII; long lists are folded between ids.
QByteArray idList(const QString& value)
{
    return withoutLineBreaks(value)
        .split(QLatin1Char(' '), Qt::SkipEmptyParts)
        .join(kFold)
        .toUtf8();
}

} // namespace

QByteArray GmailDraft::unstructuredHeader(const QString& value)
{
    const QString clean = withoutLineBreaks(value);
    return isAscii(clean) ? clean.toLatin1() : encodedWords(clean);
}

QByteArray GmailDraft::addressHeader(const QString& value)
{
    QList<QByteArray> mailboxes;
    for (const QString& address : splitAddresses(withoutLineBreaks(value)))
        mailboxes.append(mailbox(address));
    return mailboxes.join(", ");
}

QByteArray GmailDraft::messageText() const
{
    QList<QByteArray> lines;
    lines.append("To: " + addressHeader(to));
    if (cc && !cc->isEmpty())
        lines.append("Cc: " + addressHeader(*cc));
    lines.append("Subject: " + unstructuredHeader(subject));
    lines.append("MIME-Version: 1.0");
    lines.append("Content-Type: text/plain; charset=utf-8");
    if (inReplyTo)
        lines.append("In-Reply-To: " + idList(*inReplyTo));
    if (references)
        lines.append("References: " + idList(*references));
    return lines.join("\r\n") + "\r\n\r\n" + body.toUtf8();
}

QByteArray GmailDraft::raw() const
{
    return messageText().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray GmailDraft::requestBody() const
{
    QJsonObject message{{QStringLiteral("raw"), QString::fromLatin1(raw())}};
    if (threadId)
        message.insert(QStringLiteral("threadId"), *threadId);
    return QJsonDocument(QJsonObject{{QStringLiteral("message"), message}})
        .toJson(QJsonDocument::Compact);
}

} // namespace ovra
