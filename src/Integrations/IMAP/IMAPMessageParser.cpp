#include "IMAPMessageParser.h"

#include "IMAPBodyPart.h"
#include "MimeDecoder.h"
#include "Text.h"

#include <QRegularExpression>
#include <algorithm>

namespace ovra::imapMessage {

namespace {

// Envelope fields, RFC 3501 section 7.4.2.
enum EnvelopeField
{
    kDate = 0,
    kSubject = 1,
    kFrom = 2,
    kTo = 5,
};

// The first real address of an address list; group markers (NIL host) are skipped.
std::optional<IMAPEmailAddress> firstAddress(const IMAPValue& list)
{
    for (const IMAPValue& a : list.items()) {
        const auto mailbox = a.at(2).nstring();
        const auto host = a.at(3).nstring();
        if (!mailbox || !host)
            continue;
        QByteArray email;
        email.reserve(mailbox->size() + 1 + host->size());
        email.append(*mailbox).append('@').append(*host);
        IMAPEmailAddress address;
        address.email = mime::decodeCharset(email, "utf-8", false);
        if (const auto name = a.at(0).nstring(); name && !name->isEmpty())
            address.name = mime::decodeHeader(*name);
        return address;
    }
    return std::nullopt;
}

// Digits of text[pos, pos + n) as a number, or -1 when any is not a digit.
int digitsAt(QByteArrayView text, qsizetype pos, qsizetype n)
{
    int value = 0;
    for (qsizetype i = pos; i < pos + n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

int monthNumber(QByteArrayView name)
{
    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i) {
        if (name.compare(QByteArrayView(kMonths[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

// The usual exact form "7-Mar-2026 09:15:00 +0000" read without a regex, since every fetched
// message carries one; anything else is left to the general pattern. An invalid QDateTime
// means the form matched but names no real moment.
std::optional<QDateTime> parseStrictInternalDate(QByteArrayView text)
{
    const qsizetype dayDigits = text.size() - 24;
    if (dayDigits != 1 && dayDigits != 2)
        return std::nullopt;
    const QByteArrayView rest = text.sliced(dayDigits);
    const int day = digitsAt(text, 0, dayDigits);
    if (day < 0 || rest[0] != '-' || rest[4] != '-' || rest[9] != ' ' || rest[12] != ':' ||
        rest[15] != ':' || rest[18] != ' ' || (rest[19] != '+' && rest[19] != '-'))
        return std::nullopt;
    for (qsizetype i = 1; i < 4; ++i) {
        const char c = char(rest[i] | 0x20);
        if (c < 'a' || c > 'z')
            return std::nullopt;
    }
    const qsizetype at = dayDigits;
    const int year = digitsAt(text, at + 5, 4), hour = digitsAt(text, at + 10, 2),
              minute = digitsAt(text, at + 13, 2), second = digitsAt(text, at + 16, 2),
              offsetHours = digitsAt(text, at + 20, 2), offsetMinutes = digitsAt(text, at + 22, 2);
    if (year < 0 || hour < 0 || minute < 0 || second < 0 || offsetHours < 0 || offsetMinutes < 0)
        return std::nullopt;
    const int month = monthNumber(rest.sliced(1, 3));
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (month == 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    const int offset = (offsetHours * 60 + offsetMinutes) * 60 * (rest[19] == '-' ? -1 : 1);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

// More UTF-16 units than graphemes are possible, never fewer; ASCII without CR LF (gone by
// now) is one grapheme per character, so only other text needs the boundary finder.
bool isAscii(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool hasSeenFlag(const IMAPValue& flags)
{
    return std::any_of(flags.items().begin(), flags.items().end(), [](const IMAPValue& f) {
        return f.bytes().compare("\\Seen", Qt::CaseInsensitive) == 0;
    });
}

} // namespace

IMAPEmailAddress placeholderSender()
{
    return {QStringLiteral("unknown@unknown.com"), std::nullopt};
}

IMAPEmailAddress placeholderRecipient()
{
    return {QStringLiteral("unknown"), std::nullopt};
}

std::optional<QDateTime> parseInternalDate(QByteArrayView text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{1,2})-([A-Za-z]{3})-(\d{4}) (\d{2}):(\d{2}):(\d{2}) ([+-])(\d{2})(\d{2})\s*$)"));
    static const QStringList months = {
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    if (const auto strict = parseStrictInternalDate(text)) {
        if (!strict->isValid())
            return std::nullopt;
        return strict;
    }
    const auto m = pattern.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return std::nullopt;
    const int month = int(months.indexOf(m.captured(2).toLower())) + 1;
    const QDate date(m.captured(3).toInt(), month, m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (month == 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    const int offset = (m.captured(8).toInt() * 60 + m.captured(9).toInt()) * 60 *
                       (m.captured(7) == QLatin1String("-") ? -1 : 1);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

std::optional<QString> previewFrom(const QString& text)
{
    // CR LF, then any lone LF, each become one space: the text between line ends is copied
    // in runs into a buffer sized once.
    const QStringView trimmed = QStringView(text).trimmed();
    QString joined(trimmed.size(), Qt::Uninitialized);
    QChar* out = joined.data();
    for (qsizetype pos = 0; pos < trimmed.size();) {
        const qsizetype lf = trimmed.indexOf(u'\n', pos);
        if (lf < 0) {
            out = std::copy(trimmed.begin() + pos, trimmed.end(), out);
            break;
        }
        const qsizetype runEnd = (lf > pos && trimmed[lf - 1] == u'\r') ? lf - 1 : lf;
        out = std::copy(trimmed.begin() + pos, trimmed.begin() + runEnd, out);
        *out++ = u' ';
        pos = lf + 1;
    }
    joined.truncate(out - joined.constData());
    const QStringView s = QStringView(joined).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (s.size() <= kPreviewLength)
        return s.toString();
    if (isAscii(s)) {
        QString cut;
        cut.reserve(kPreviewLength + 3);
        return cut.append(s.left(kPreviewLength)).append(QLatin1String("..."));
    }
    const QString full = s.toString();
    if (text::graphemeCount(full) > kPreviewLength)
        return text::graphemePrefix(full, kPreviewLength) + QStringLiteral("...");
    return full;
}

QList<quint32> newestUids(QList<quint32> uids, int limit)
{
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    if (limit <= 0)
        return {};
    return uids.mid(std::max<qsizetype>(0, uids.size() - limit));
}

std::optional<IMAPEmail> emailFromFetch(const IMAPFetchData& data, quint32 uidValidity,
                                        const QDateTime& now)
{
    const IMAPValue& uid = data.item("UID");
    if (uid.kind() != IMAPValue::Kind::Number || uid.toNumber() == 0)
        return std::nullopt;
    IMAPEmail email;
    email.id = QString::number(uidValidity) + QLatin1Char('.') + QString::number(uid.toNumber());

    const IMAPValue& flags = data.item("FLAGS");
    email.isRead = flags.isList() ? hasSeenFlag(flags) : true;
    email.date = parseInternalDate(data.item("INTERNALDATE").bytes()).value_or(now);

    const IMAPValue& envelope = data.item("ENVELOPE");
    if (const auto subject = envelope.at(kSubject).nstring())
        email.subject = mime::decodeHeader(*subject);
    email.from = firstAddress(envelope.at(kFrom)).value_or(placeholderSender());
    email.to = {firstAddress(envelope.at(kTo)).value_or(placeholderRecipient())};

    const IMAPBodyPart structure = IMAPBodyPart::fromValue(data.item("BODYSTRUCTURE"));
    email.hasAttachments = structure.hasAttachment();
    if (const auto body = data.item("BODY[TEXT]<0>").nstring()) {
        if (const auto text =
                mime::bodyText(body->first(std::min(body->size(), kBodyPeekBytes)), structure))
            email.bodyPreview = previewFrom(*text);
    }
    return email;
}

} // namespace ovra::imapMessage
