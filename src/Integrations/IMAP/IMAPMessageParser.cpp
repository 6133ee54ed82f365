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
        IMAPEmailAddress address;
        address.email = mime::decodeCharset(*mailbox + '@' + *host, "utf-8", false);
        if (const auto name = a.at(0).nstring(); name && !name->isEmpty())
            address.name = mime::decodeHeader(*name);
        return address;
    }
    return std::nullopt;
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

std::optional<QDateTime> parseInternalDate(const QByteArray& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{1,2})-([A-Za-z]{3})-(\d{4}) (\d{2}):(\d{2}):(\d{2}) ([+-])(\d{2})(\d{2})\s*$)"));
    static const QStringList months = {
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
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
    QString s = text.trimmed();
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    s = s.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (text::graphemeCount(s) > kPreviewLength)
        s = text::graphemePrefix(s, kPreviewLength) + QStringLiteral("...");
    return s;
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
        if (const auto text = mime::bodyText(*body, structure))
            email.bodyPreview = previewFrom(*text);
    }
    return email;
}

} // namespace ovra::imapMessage
