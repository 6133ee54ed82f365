#include "MessagesDBReader.h"

#include "Clock.h"
#include "IdentifierHash.h"
#include "LocalDatabaseFile.h"
#include "Log.h"
#include "Sqlite.h"

#include <QSet>
#include <mutex>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("MessagesDB");
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
const QDateTime kEarliest(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
/// Seconds since 2001 stay below this for thousands of years; nanoseconds pass it 17 minutes
/// after 2001 began.
constexpr qint64 kNanosecondThreshold = 1'000'000'000'000LL;

const QString kSelect =
    QStringLiteral("SELECT\n"
                   "    m.ROWID,\n"
                   "    m.text,\n"
                   "    m.date,\n"
                   "    m.is_from_me,\n"
                   "    COALESCE(h.id, '') as sender_id,\n"
                   "    COALESCE(c.chat_identifier, '') as chat_id,\n"
                   "    (SELECT COUNT(*) FROM chat_handle_join WHERE chat_id = cmj.chat_id) as "
                   "participant_count\n"
                   "FROM message m\n"
                   "LEFT JOIN handle h ON m.handle_id = h.ROWID\n"
                   "LEFT JOIN chat_message_join cmj ON m.ROWID = cmj.message_id\n"
                   "LEFT JOIN chat c ON cmj.chat_id = c.ROWID\n"
                   "WHERE m.text IS NOT NULL\n"
                   "    AND m.text != ''");

std::mutex& schemaMutex()
{
    static std::mutex mutex;
    return mutex;
}

/// The files whose schema lacked something, by path: the path is a setting and may change. A
/// pass is never remembered: the file at a path can be replaced while the app runs.
QSet<QString>& failedSchemas()
{
    static QSet<QString> paths;
    return paths;
}

} // namespace

MessagesDBReader::MessagesDBReader(QString path, const Clock& clock, NameLookup names)
    : m_path(std::move(path)), m_clock(clock), m_names(std::move(names))
{}

MessagesDBReader::~MessagesDBReader()
{
    closeConnection();
}

void MessagesDBReader::forgetSchemaChecks()
{
    std::lock_guard lock(schemaMutex());
    failedSchemas().clear();
}

MessagesFeatureStatus MessagesDBReader::failureStatus(const SqliteError& error)
{
    return localDatabase::failureStatus(error, kBusyText, kDamagedText);
}

MessagesFeatureStatus MessagesDBReader::openConnection()
{
    if (m_db)
        return {LocalFeatureStatus::Kind::ready};
    if (!localDatabase::isReadable(m_path)) {
        log::info(kComponent, QStringLiteral("Cannot access database at ") + m_path);
        return {LocalFeatureStatus::Kind::noAccess};
    }
    try {
        m_db = localDatabase::openReadOnly(m_path);
        if (checkSchema())
            return {LocalFeatureStatus::Kind::ready};
    } catch (const SqliteError& e) {
        log::info(kComponent, QStringLiteral("Failed to open: ") + QString::fromUtf8(e.what()));
        closeConnection();
        return failureStatus(e);
    }
    closeConnection();
    return {LocalFeatureStatus::Kind::schemaChanged};
}

bool MessagesDBReader::checkSchema()
{
    {
        std::lock_guard lock(schemaMutex());
        if (failedSchemas().contains(m_path))
            return false;
    }
    if (validateSchema())
        return true;
    std::lock_guard lock(schemaMutex());
    failedSchemas().insert(m_path);
    return false;
}

void MessagesDBReader::closeConnection()
{
    m_db.reset();
}

bool MessagesDBReader::validateSchema()
{
    const QList<std::pair<QString, QStringList>> required = {
        {QStringLiteral("message"),
         {QStringLiteral("ROWID"), QStringLiteral("guid"), QStringLiteral("text"),
          QStringLiteral("date"), QStringLiteral("is_from_me"), QStringLiteral("handle_id")}},
        {QStringLiteral("handle"), {QStringLiteral("ROWID"), QStringLiteral("id")}},
        {QStringLiteral("chat"),
         {QStringLiteral("ROWID"), QStringLiteral("chat_identifier"),
          QStringLiteral("display_name")}},
        // The joins that tie a message to its chat and count the chat's members.
        {QStringLiteral("chat_message_join"),
         {QStringLiteral("chat_id"), QStringLiteral("message_id")}},
        {QStringLiteral("chat_handle_join"), {QStringLiteral("chat_id")}},
    };
    for (const auto& [table, columns] : required) {
        const QStringList present = localDatabase::columns(*m_db, table);
        for (const QString& column : columns) {
            if (!present.contains(column)) {
                log::info(kComponent,
                          QStringLiteral("Schema validation failed for table: ") + table);
                return false;
            }
        }
    }
    return true;
}

MessagesDBReader::Batch MessagesDBReader::fetchMessages(std::optional<qint64> sinceRowId, int limit)
{
    Batch batch;
    if (!m_db)
        return batch;
    SqliteStatement statement = [&] {
        try {
            return m_db->prepare(kSelect + QStringLiteral("\n    AND m.ROWID > ? GROUP BY m.ROWID "
                                                          "ORDER BY m.ROWID ASC LIMIT ?"));
        } catch (const SqliteError& e) {
            log::info(kComponent, QStringLiteral("Query failed: ") + QString::fromUtf8(e.what()));
            throw;
        }
    }();
    statement.bind(1, sinceRowId.value_or(0)).bind(2, limit);
    batch.messages = collect(statement, &batch);
    return batch;
}

QList<LocalMessage> MessagesDBReader::fetchRecentMessages(int hours, int limit)
{
    if (!m_db)
        return {};
    const QDateTime cutoff = m_clock.now().addSecs(-qint64(hours) * 3600);
    const qint64 seconds = kReferenceDate.secsTo(cutoff);
    // Each row is compared in its own unit, so a file of second dates is read as well: a
    // nanosecond cutoff is above every date in seconds. Two plain ranges keep the date index.
    SqliteStatement statement = m_db->prepare(
        kSelect + QStringLiteral("\n    AND (m.date > ?2 OR (m.date > ?3 AND m.date < ?1))\n"
                                 "GROUP BY m.ROWID\nORDER BY m.date DESC\nLIMIT ?4"));
    statement.bind(1, kNanosecondThreshold)
        .bind(2, seconds * 1'000'000'000LL)
        .bind(3, seconds)
        .bind(4, limit);
    return collect(statement, nullptr);
}

QList<LocalMessage> MessagesDBReader::collect(SqliteStatement& statement, Batch* batch)
{
    const QDateTime now = m_clock.now();
    QList<LocalMessage> messages;
    while (statement.step()) {
        if (batch) {
            batch->lastRowId = statement.integer(0);
            ++batch->rowCount;
        }
        if (std::optional<LocalMessage> message = parseRow(statement, now))
            messages.append(std::move(*message));
    }
    return messages;
}

std::optional<qint64> MessagesDBReader::maxRowId()
{
    if (!m_db)
        return std::nullopt;
    SqliteStatement statement = m_db->prepare(QStringLiteral("SELECT MAX(ROWID) FROM message"));
    if (!statement.step())
        return std::nullopt;
    const qint64 value = statement.integer(0);
    return value >= 1 ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<LocalMessage> MessagesDBReader::parseRow(const SqliteStatement& row,
                                                       const QDateTime& now) const
{
    if (row.isNull(1))
        return std::nullopt;
    const QString text = row.text(1);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    LocalMessage message;
    message.text = text;
    const qint64 raw = row.integer(2);
    const std::optional<QDateTime> date = plausibleDate(raw, now);
    message.timestamp = date.value_or(now);
    // An implausible date reads as now, which moves: the id takes the stored value instead.
    message.id = date ? rowIdentifier(row.integer(0), *date)
                      : identifierHash(QStringLiteral("%1-raw%2").arg(row.integer(0)).arg(raw));
    message.isFromMe = row.integer(3) == 1;
    QString sender = row.optionalText(4).value_or(QString());
    if (sender.isEmpty())
        sender = QStringLiteral("me");
    message.senderHash = identifierHash(sender);
    message.senderDisplay = m_names(sender);
    message.conversationId = identifierHash(row.optionalText(5).value_or(QString()));
    message.isDirectMessage = row.integer(6) < 3;
    return message;
}

std::optional<QDateTime> MessagesDBReader::plausibleDate(qint64 raw, const QDateTime& now)
{
    if (raw <= 0)
        return std::nullopt;
    const QDateTime date = raw >= kNanosecondThreshold ? kReferenceDate.addMSecs(raw / 1'000'000)
                                                       : kReferenceDate.addSecs(raw);
    if (date > now.addSecs(86400) || date < kEarliest)
        return std::nullopt;
    return date;
}

QDateTime MessagesDBReader::decodeMessageDate(qint64 raw, const QDateTime& now)
{
    return plausibleDate(raw, now).value_or(now);
}

} // namespace ovra
