#include "RowCodec.h"

#include "RestError.h"
#include "Sqlite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace ovra::server::RowCodec {

namespace {
[[noreturn]] void refuse(const Column& column, const QString& text)
{
    throw RestError(400, "22P02",
                    QStringLiteral("invalid input syntax for type %1: \"%2\"")
                        .arg(TableSchema::typeName(column.type), text.left(100)));
}

// Any JSON value as compact text (strings keep their quotes).
QString encodeJson(const QJsonValue& v)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

std::optional<QDateTime> parseTimestamp(const QString& text)
{
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    // A time without a zone is read as UTC, the zone of the hosted back end's sessions.
    if (t.timeSpec() == Qt::LocalTime)
        t.setTimeZone(QTimeZone::utc());
    return t.toUTC();
}

SqlValue textValue(const Column& column, const QString& text)
{
    switch (column.type) {
    case ColumnType::Uuid: {
        // QUuid reads unparsable text as the nil UUID, so the form is checked on its own and the
        // nil UUID stays a valid value.
        static const QRegularExpression form(
            QStringLiteral("^[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}$"));
        if (!form.match(text).hasMatch())
            refuse(column, text);
        return QUuid(text).toString(QUuid::WithoutBraces);
    }
    case ColumnType::Timestamp: {
        const auto t = parseTimestamp(text);
        if (!t)
            refuse(column, text);
        return timestampText(*t);
    }
    case ColumnType::Date: {
        QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid()) {
            const auto t = parseTimestamp(text);
            if (!t)
                refuse(column, text);
            d = t->date();
        }
        return d.toString(Qt::ISODate);
    }
    case ColumnType::Integer: {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (!ok)
            refuse(column, text);
        return n;
    }
    case ColumnType::Boolean:
        if (text == "true")
            return qint64(1);
        if (text == "false")
            return qint64(0);
        refuse(column, text);
    case ColumnType::Json:
    case ColumnType::TextArray:
        throw RestError(400, "42883",
                        QStringLiteral("operator does not exist: %1 = text")
                            .arg(TableSchema::typeName(column.type)));
    case ColumnType::Text:
        break;
    }
    return text;
}

// A JSON number literal read as int8 in decimal, so no digit is lost to a double on the way:
// "9007199254740993", "9.007199254740993e15" and "1.0" are whole; "1.5" is not.
qint64 exactInteger(const Column& column, const QByteArray& literal)
{
    static const QRegularExpression form(
        QStringLiteral("^(-?)(\\d+)(?:\\.(\\d+))?(?:[eE]([+-]?\\d+))?$"));
    const auto match = form.match(QString::fromLatin1(literal));
    if (!match.hasMatch())
        refuse(column, QString::fromLatin1(literal));
    QString digits = match.captured(2) + match.captured(3);
    bool exponentOk = true;
    const int exponent = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt(&exponentOk);
    const qsizetype shift = qsizetype(exponentOk ? exponent : 1000) - match.captured(3).size();
    const auto outOfRange = [&]() -> qint64 {
        throw RestError(400, "22003",
                        QStringLiteral("value \"%1\" is out of range for type bigint")
                            .arg(QString::fromLatin1(literal.left(100))));
    };
    if (shift < 0) {
        // Only zeros may follow the decimal point once the exponent is applied.
        if (digits.size() + shift < 0 || QStringView(digits).right(-shift).count(u'0') != -shift)
            refuse(column, QString::fromLatin1(literal));
        digits.chop(-shift);
    } else if (digits.count(u'0') != digits.size()) {
        if (shift > 19)
            return outOfRange();
        digits += QString(shift, u'0');
    }
    bool ok = false;
    const qint64 n = (match.captured(1) + digits).toLongLong(&ok);
    return ok ? n : outOfRange();
}
} // namespace

QString timestampText(const QDateTime& t)
{
    return t.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "+00:00";
}

SqlValue toSql(const TableDef& table, const Column& column, const QJsonValue& value,
               const QByteArray& numberText)
{
    if (value.isNull() || value.isUndefined()) {
        if (column.notNull)
            throw RestError(
                400, "23502",
                QStringLiteral("null value in column \"%1\" of relation \"%2\" violates "
                               "not-null constraint")
                    .arg(column.name, table.name));
        return std::monostate{};
    }
    switch (column.type) {
    case ColumnType::Json:
        return encodeJson(value);
    case ColumnType::TextArray: {
        const QJsonArray items = value.toArray();
        if (!value.isArray() || std::any_of(items.begin(), items.end(),
                                            [](const QJsonValue& v) { return !v.isString(); }))
            refuse(column, encodeJson(value));
        return encodeJson(value);
    }
    case ColumnType::Integer:
        if (value.isDouble() && !numberText.isEmpty())
            return exactInteger(column, numberText);
        if (value.isDouble()) {
            const double d = value.toDouble();
            if (std::trunc(d) != d)
                refuse(column, encodeJson(value));
            // A JSON number beyond 2^53 may already have been rounded on its way here; larger
            // values are stored exactly only when sent as text.
            if (d < -0x1p53 || d > 0x1p53)
                throw RestError(400, "22003",
                                QStringLiteral("value %1 is out of the exact range of a JSON "
                                               "number for type int8; send it as a string")
                                    .arg(encodeJson(value)));
            return qint64(d);
        }
        break;
    case ColumnType::Boolean:
        if (value.isBool())
            return qint64(value.toBool() ? 1 : 0);
        break;
    default:
        break;
    }
    if (!value.isString())
        refuse(column, encodeJson(value));
    return textValue(column, value.toString());
}

SqlValue filterToSql(const Column& column, const QString& text)
{
    return textValue(column, text);
}

QJsonValue fromStatement(const Column& column, const SqliteStatement& statement, int index)
{
    if (statement.isNull(index))
        return QJsonValue::Null;
    switch (column.type) {
    case ColumnType::Integer:
        return statement.integer(index);
    case ColumnType::Boolean:
        return statement.integer(index) != 0;
    case ColumnType::Json:
    case ColumnType::TextArray: {
        const QByteArray text = statement.text(index).toUtf8();
        const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]");
        return doc.isArray() ? doc.array().first() : QJsonValue::Null;
    }
    default:
        return statement.text(index);
    }
}

QJsonObject row(const TableDef& table, const SqliteStatement& statement, int first)
{
    QJsonObject values;
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        values.insert(table.columns[i].name,
                      fromStatement(table.columns[i], statement, int(first + i)));
    return values;
}

void bind(SqliteStatement& statement, int index, const SqlValue& value)
{
    if (const auto* text = std::get_if<QString>(&value))
        statement.bind(index, *text);
    else if (const auto* number = std::get_if<qint64>(&value))
        statement.bind(index, *number);
    else
        statement.bindNull(index);
}

QJsonObject project(const QJsonObject& row, const QStringList& select)
{
    if (select.isEmpty())
        return row;
    QJsonObject out;
    for (const QString& name : select)
        out.insert(name, row.value(name));
    return out;
}

} // namespace ovra::server::RowCodec
