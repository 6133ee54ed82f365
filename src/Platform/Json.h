#pragma once

#include "Error.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>
#include <optional>
#include <stdexcept>

namespace ovra {

/// A record that cannot be decoded; `path` names the offending key.
class DecodeError : public Error
{
public:
    DecodeError(const QString& path, const QString& message);
    QString path;
    QString message;
};

/// JSON conventions shared by every record: dates, UUIDs and strict optional handling.
namespace json {

/// Seconds between the Unix epoch and 2001-01-01T00:00:00Z.
constexpr double kReferenceEpochOffset = 978307200.0;

/// Date as seconds since 2001-01-01 (fraction kept), the default coding of dates in records.
QJsonValue encodeDate(const QDateTime& t);
QDateTime decodeDate(const QJsonValue& v, const QString& path = {});

/// ISO 8601 in UTC with whole seconds and "Z".
QString toIso8601(const QDateTime& t);
/// Back-end timestamps: fraction or none, "Z" or an offset. Empty when unreadable.
std::optional<QDateTime> parseTimestamp(const QString& text);
/// "YYYY-MM-DD" read by digits only, never through a locale.
std::optional<QDate> parseDateOnly(const QString& text);

/// UUIDs are written upper-case with hyphens and read in any case.
QString uuidString(const QUuid& id);
std::optional<QUuid> parseUuid(const QString& text);

// Strict readers: a required key that is missing or null throws DecodeError; a present value
// of the wrong type throws too. Optional readers return nullopt for missing or null.
QString requireString(const QJsonObject& o, const QString& key);
bool requireBool(const QJsonObject& o, const QString& key);
double requireDouble(const QJsonObject& o, const QString& key);
qint64 requireInt(const QJsonObject& o, const QString& key);
QJsonObject requireObject(const QJsonObject& o, const QString& key);
QJsonArray requireArray(const QJsonObject& o, const QString& key);
QDateTime requireDate(const QJsonObject& o, const QString& key);
QUuid requireUuid(const QJsonObject& o, const QString& key);

std::optional<QString> optionalString(const QJsonObject& o, const QString& key);
std::optional<bool> optionalBool(const QJsonObject& o, const QString& key);
std::optional<double> optionalDouble(const QJsonObject& o, const QString& key);
std::optional<qint64> optionalInt(const QJsonObject& o, const QString& key);
std::optional<QDateTime> optionalDate(const QJsonObject& o, const QString& key);
std::optional<QUuid> optionalUuid(const QJsonObject& o, const QString& key);

/// Writes `value` under `key` only when present.
template <typename T, typename F>
void putOptional(QJsonObject& o, const QString& key, const std::optional<T>& value, F encode)
{
    if (value)
        o.insert(key, encode(*value));
}
inline void putOptional(QJsonObject& o, const QString& key, const std::optional<QString>& value)
{
    if (value)
        o.insert(key, *value);
}

/// Decodes every element with `decode`; one bad element fails the whole array, and the error's
/// path names the element ("[3].title").
template <typename T, typename F> QList<T> decodeArray(const QJsonArray& a, F decode)
{
    QList<T> out;
    out.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString at = QStringLiteral("[%1]").arg(i);
        const QJsonValue v = a.at(i);
        if (!v.isObject())
            throw DecodeError(at, QStringLiteral("element is not an object"));
        try {
            out.append(decode(v.toObject()));
        } catch (const DecodeError& e) {
            throw DecodeError(e.path.isEmpty() ? at : at + QLatin1Char('.') + e.path, e.message);
        }
    }
    return out;
}

/// Parses `bytes` as a JSON object or throws DecodeError.
QJsonObject parseObject(const QByteArray& bytes);
/// Parses `bytes` as a JSON array or throws DecodeError.
QJsonArray parseArray(const QByteArray& bytes);

} // namespace json
} // namespace ovra
