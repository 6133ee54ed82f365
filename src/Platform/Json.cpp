#include "Json.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace ovra {

DecodeError::DecodeError(const QString& path, const QString& message)
    : Error(ErrorKind::Decode, path.isEmpty() ? message : path + QStringLiteral(": ") + message),
      path(path), message(message)
{}

namespace json {
namespace {

// A required key that is missing or null fails the record; so does a value of another type.
QJsonValue required(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        throw DecodeError(key, QStringLiteral("required value is missing"));
    return v;
}

std::optional<QJsonValue> optional(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

[[noreturn]] void wrongType(const QString& key, const char* expected)
{
    throw DecodeError(key, QStringLiteral("expected %1").arg(QLatin1String(expected)));
}

QString asString(const QJsonValue& v, const QString& key)
{
    if (!v.isString())
        wrongType(key, "a string");
    return v.toString();
}

bool asBool(const QJsonValue& v, const QString& key)
{
    if (!v.isBool())
        wrongType(key, "a boolean");
    return v.toBool();
}

double asDouble(const QJsonValue& v, const QString& key)
{
    if (!v.isDouble())
        wrongType(key, "a number");
    return v.toDouble();
}

qint64 asInt(const QJsonValue& v, const QString& key)
{
    const double d = asDouble(v, key);
    // toInteger() answers 0 for numbers that do not fit, so a non-zero input reading 0 is out of
    // range.
    const qint64 i = v.toInteger();
    if (!std::isfinite(d) || std::trunc(d) != d || (i == 0 && d != 0))
        wrongType(key, "an integer");
    return i;
}

QUuid asUuid(const QJsonValue& v, const QString& key)
{
    const auto id = parseUuid(asString(v, key));
    if (!id)
        wrongType(key, "a UUID");
    return *id;
}

// The key's value read by `as`; none when it is missing or null.
template <typename As> auto optionalAs(const QJsonObject& o, const QString& key, As as)
{
    const auto v = optional(o, key);
    return v ? std::optional(as(*v, key)) : std::nullopt;
}

int digits(const QRegularExpressionMatch& m, int group)
{
    return m.capturedView(group).toInt();
}

} // namespace

QJsonValue encodeDate(const QDateTime& t)
{
    if (!t.isValid())
        return QJsonValue(QJsonValue::Null);
    return double(t.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpochOffset;
}

QDateTime decodeDate(const QJsonValue& v, const QString& path)
{
    const double seconds = asDouble(v, path);
    const double msecs = std::round((seconds + kReferenceEpochOffset) * 1000.0);
    // Far beyond any real date; also keeps the conversion to qint64 defined.
    if (!std::isfinite(msecs) || std::abs(msecs) > 1e17)
        throw DecodeError(path, QStringLiteral("date out of range"));
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC);
}

QString toIso8601(const QDateTime& t)
{
    if (!t.isValid())
        return {};
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseTimestamp(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt ]([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]+))?"
        "(?:([Zz])|([+-])([0-9]{2})(?::?([0-9]{2}))?)$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(digits(m, 1), digits(m, 2), digits(m, 3));
    const QTime time(digits(m, 4), digits(m, 5), digits(m, 6),
                     m.captured(7).left(3).leftJustified(3, u'0').toInt());
    const int offsetHours = m.hasCaptured(10) ? digits(m, 10) : 0;
    const int offsetMinutes = m.hasCaptured(11) ? digits(m, 11) : 0;
    if (!date.isValid() || !time.isValid() || offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    const int sign = m.capturedView(9) == u"-" ? -1 : 1;
    const int offset = sign * (offsetHours * 3600 + offsetMinutes * 60);
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

std::optional<QDate> parseDateOnly(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(digits(m, 1), digits(m, 2), digits(m, 3));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString uuidString(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString& text)
{
    // QUuid reads garbage as the nil UUID, so the shape is checked first.
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QString requireString(const QJsonObject& o, const QString& key)
{
    return asString(required(o, key), key);
}

bool requireBool(const QJsonObject& o, const QString& key)
{
    return asBool(required(o, key), key);
}

double requireDouble(const QJsonObject& o, const QString& key)
{
    return asDouble(required(o, key), key);
}

qint64 requireInt(const QJsonObject& o, const QString& key)
{
    return asInt(required(o, key), key);
}

QJsonObject requireObject(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = required(o, key);
    if (!v.isObject())
        wrongType(key, "an object");
    return v.toObject();
}

QJsonArray requireArray(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = required(o, key);
    if (!v.isArray())
        wrongType(key, "an array");
    return v.toArray();
}

QDateTime requireDate(const QJsonObject& o, const QString& key)
{
    return decodeDate(required(o, key), key);
}

QUuid requireUuid(const QJsonObject& o, const QString& key)
{
    return asUuid(required(o, key), key);
}

std::optional<QString> optionalString(const QJsonObject& o, const QString& key)
{
    return optionalAs(o, key, asString);
}

std::optional<bool> optionalBool(const QJsonObject& o, const QString& key)
{
    return optionalAs(o, key, asBool);
}

std::optional<double> optionalDouble(const QJsonObject& o, const QString& key)
{
    return optionalAs(o, key, asDouble);
}

std::optional<qint64> optionalInt(const QJsonObject& o, const QString& key)
{
    return optionalAs(o, key, asInt);
}

std::optional<QDateTime> optionalDate(const QJsonObject& o, const QString& key)
{
    return optionalAs(o, key, decodeDate);
}

std::optional<QUuid> optionalUuid(const QJsonObject& o, const QString& key)
{
    return optionalAs(o, key, asUuid);
}

namespace {

QJsonDocument parseDocument(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError({}, QStringLiteral("invalid JSON at offset %1: %2")
                                  .arg(error.offset)
                                  .arg(error.errorString()));
    return doc;
}

} // namespace

QJsonObject parseObject(const QByteArray& bytes)
{
    const QJsonDocument doc = parseDocument(bytes);
    if (!doc.isObject())
        throw DecodeError({}, QStringLiteral("expected a JSON object"));
    return doc.object();
}

QJsonArray parseArray(const QByteArray& bytes)
{
    const QJsonDocument doc = parseDocument(bytes);
    if (!doc.isArray())
        throw DecodeError({}, QStringLiteral("expected a JSON array"));
    return doc.array();
}

} // namespace json
} // namespace ovra
