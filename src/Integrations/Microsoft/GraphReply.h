#pragma once

#include "Json.h"
#include "ServiceReply.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace ovra::graphReply {

using serviceReply::optionalList;
using serviceReply::optionalRecord;
using serviceReply::requireRecord;

/// A reply envelope {"value": [...]}: its list, or DecodeError when "value" is missing, null or
/// holds a record that does not decode.
template <typename T, typename F> QList<T> decodeValueList(const QByteArray& body, F decode)
{
    const QJsonObject envelope = json::parseObject(body);
    const QJsonArray list = json::requireArray(envelope, QStringLiteral("value"));
    try {
        return json::decodeArray<T>(list, decode);
    } catch (const DecodeError& e) {
        throw DecodeError(QStringLiteral("value") + e.path, e.message);
    }
}

} // namespace ovra::graphReply
