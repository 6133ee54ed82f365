#include "MailAccountType.h"

#include "Json.h"

namespace ovra::mailAccountType {

QString rawValue(MailAccountType type)
{
    switch (type) {
    case MailAccountType::icloud:
        return QStringLiteral("icloud");
    case MailAccountType::gmail:
        return QStringLiteral("gmail");
    case MailAccountType::exchange:
        return QStringLiteral("exchange");
    case MailAccountType::imap:
        return QStringLiteral("imap");
    case MailAccountType::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

MailAccountType fromRawValue(const QString& raw)
{
    for (MailAccountType type :
         {MailAccountType::icloud, MailAccountType::gmail, MailAccountType::exchange,
          MailAccountType::imap, MailAccountType::unknown}) {
        if (rawValue(type) == raw)
            return type;
    }
    throw DecodeError(QString(), QStringLiteral("unknown account type"));
}

MailAccountType detect(const QString& mailboxUrl)
{
    const QString url = mailboxUrl.toLower();
    if (url.contains(QLatin1String("@icloud.com")) ||
        url.contains(QLatin1String("imap://icloud.com")))
        return MailAccountType::icloud;
    if (url.contains(QLatin1String("@gmail.com")) ||
        url.contains(QLatin1String("imap://imap.gmail.com")))
        return MailAccountType::gmail;
    if (url.startsWith(QLatin1String("ews://")) || url.contains(QLatin1String("exchange")))
        return MailAccountType::exchange;
    if (url.startsWith(QLatin1String("imap://")))
        return MailAccountType::imap;
    return MailAccountType::unknown;
}

} // namespace ovra::mailAccountType
