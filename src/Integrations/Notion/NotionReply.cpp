#include "NotionReply.h"

#include "ServiceDate.h"

#include <QTimeZone>

namespace ovra::notionReply {

std::optional<QDateTime> optionalTime(const QJsonObject& o, const QString& key)
{
    return serviceDate::optional(o, key, QTimeZone::utc());
}

QJsonObject object(const QByteArray& body)
{
    return json::parseObject(body);
}

} // namespace ovra::notionReply
