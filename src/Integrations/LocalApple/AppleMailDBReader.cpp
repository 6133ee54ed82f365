#include "AppleMailDBReader.h"

#include "Clock.h"
#include "IdentifierHash.h"
#include "Json.h"
#include "LocalDatabaseFile.h"
#include "Log.h"
#include "Sqlite.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleMailDB");
const QString kMain = QStringLiteral("main");
const QString kProtected = QStringLiteral("protected");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString shortest(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QDateTime dateFromReference(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround((seconds + json::kReferenceEpochOffset) * 1000.0)), Qt::UTC);
}

double secondsSinceReference(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - json::kReferenceEpochOffset;
}

} // namespace

AppleMailDBReader::AppleMailDBReader(QString envelopePath, const Clock& clock, NameLookup names)
    : m_envelopePath(std::move(envelopePath)), m_clock(clock), m_names(std::move(names))
{}

AppleMailDBReader::~AppleMailDBReader()
{
    closeConnection();
}

QString AppleMailDBReader::protectedPathFor(const QString& envelopePath)
{
    return QFileInfo(envelopePath).dir().filePath(QStringLiteral("Protected Index"));
}

bool AppleMailDBReader::checkDatabaseAccess() const
{
    const auto describe = [](const QString& path) {
        const QFileInfo info(path);
        return QStringLiteral("exists=%1, readable=%2")
            .arg(flag(info.exists()), flag(localDatabase::isReadable(path)));
    };
    log::info(kComponent, QStringLiteral("Envelope: ") + describe(m_envelopePath));
    log::info(kComponent,
              QStringLiteral("Protected: ") + describe(protectedPathFor(m_envelopePath)));
    return localDatabase::isReadable(m_envelopePath);
}

AppleMailFeatureStatus AppleMailDBReader::openConnection()
{
    m_usesUnifiedSchema = false;
    log::info(kComponent, QStringLiteral("openConnection called, db=") +
                              (m_db ? QStringLiteral("open") : QStringLiteral("nil")));
    if (m_db)
        return {AppleMailFeatureStatus::Kind::ready};
    if (!checkDatabaseAccess()) {
        log::info(kComponent, QStringLiteral("Cannot access database at ") + m_envelopePath);
        return {AppleMailFeatureStatus::Kind::noAccess};
    }
    try {
        return openChecked();
    } catch (const SqliteError& e) {
        log::info(kComponent, QStringLiteral("Failed to open: ") + QString::fromUtf8(e.what()));
        closeConnection();
        return failureStatus(e);
    }
}

AppleMailFeatureStatus AppleMailDBReader::failureStatus(const SqliteError& error)
{
    return localDatabase::failureStatus(error, kBusyText, kDamagedText);
}

AppleMailFeatureStatus AppleMailDBReader::openChecked()
{
    m_db = localDatabase::openReadOnly(m_envelopePath);
    const QString protectedPath = protectedPathFor(m_envelopePath);
    if (localDatabase::isReadable(protectedPath)) {
        try {
            // Bound, so a quote in the user's path is just a character of it.
            m_db->prepare(QStringLiteral("ATTACH DATABASE ?1 AS protected"))
                .bind(1, protectedPath)
                .run();
            m_attached = true;
            log::info(kComponent, QStringLiteral("Attached protected index successfully"));
        } catch (const SqliteError& e) {
            log::info(kComponent, QStringLiteral("Failed to attach protected index: ") +
                                      QString::fromUtf8(e.what()));
        }
    } else {
        log::info(kComponent,
                  QStringLiteral("No separate Protected Index - checking for unified schema"));
    }
    dumpSchema();
    if (!validateSchema()) {
        closeConnection();
        return {AppleMailFeatureStatus::Kind::schemaChanged};
    }
    return {AppleMailFeatureStatus::Kind::ready};
}

void AppleMailDBReader::closeConnection()
{
    if (!m_db)
        return;
    if (m_attached) {
        try {
            m_db->exec(QStringLiteral("DETACH DATABASE protected"));
        } catch (const SqliteError&) {
            // Closing the connection lets go of the attached file anyway.
        }
    }
    m_attached = false;
    m_db.reset();
}

bool AppleMailDBReader::checkTable(const QString& table, const QStringList& required,
                                   const QString& schema)
{
    const QStringList present = localDatabase::columns(*m_db, table, schema);
    QStringList missing;
    for (const QString& column : required) {
        if (!present.contains(column))
            missing.append(u'"' + column + u'"');
    }
    if (!missing.isEmpty())
        log::info(kComponent, QStringLiteral("Missing columns in %1: [%2]")
                                  .arg(table, missing.join(QStringLiteral(", "))));
    return missing.isEmpty();
}

void AppleMailDBReader::probeOptional(const QString& table, const QStringList& optional,
                                      const QString& schema)
{
    const QStringList present = localDatabase::columns(*m_db, table, schema);
    for (const QString& column : optional) {
        const QString name = table + u'.' + column;
        if (present.contains(column)) {
            m_optionalColumns.insert(name);
            log::info(kComponent, QStringLiteral("Optional column available: ") + name);
        } else {
            log::info(kComponent, QStringLiteral("Optional column missing: ") + name);
        }
    }
}

bool AppleMailDBReader::validateSchema()
{
    const QList<std::pair<QString, QStringList>> required = {
        {QStringLiteral("messages"),
         {QStringLiteral("ROWID"), QStringLiteral("sender"), QStringLiteral("subject"),
          QStringLiteral("date_received"), QStringLiteral("mailbox"), QStringLiteral("read"),
          QStringLiteral("deleted")}},
        {QStringLiteral("senders"), {QStringLiteral("ROWID")}},
        {QStringLiteral("mailboxes"), {QStringLiteral("ROWID"), QStringLiteral("url")}},
    };
    for (const auto& [table, columns] : required) {
        if (!checkTable(table, columns, kMain)) {
            log::info(kComponent, QStringLiteral("Schema validation failed for table: ") + table);
            return false;
        }
    }
    const QStringList addressColumns = {QStringLiteral("ROWID"), QStringLiteral("address")};
    const QStringList subjectColumns = {QStringLiteral("ROWID"), QStringLiteral("subject")};
    const bool protectedAddresses =
        checkTable(QStringLiteral("addresses"), addressColumns, kProtected);
    const bool protectedSubjects =
        checkTable(QStringLiteral("subjects"), subjectColumns, kProtected);
    const bool mainAddresses = checkTable(QStringLiteral("addresses"), addressColumns, kMain);
    const bool mainSubjects = checkTable(QStringLiteral("subjects"), subjectColumns, kMain);
    if (protectedAddresses && protectedSubjects) {
        log::info(kComponent, QStringLiteral("Using separate Protected Index schema"));
    } else if (mainAddresses && mainSubjects) {
        log::info(kComponent, QStringLiteral("Using unified schema"));
        m_usesUnifiedSchema = true;
    } else {
        log::info(kComponent,
                  QStringLiteral("Could not find addresses/subjects tables in either schema"));
        log::info(kComponent, QStringLiteral("Protected addresses: %1, subjects: %2")
                                  .arg(flag(protectedAddresses), flag(protectedSubjects)));
        log::info(kComponent, QStringLiteral("Main addresses: %1, subjects: %2")
                                  .arg(flag(mainAddresses), flag(mainSubjects)));
        return false;
    }
    m_optionalColumns.clear();
    // message_id is read for the link to the message; a file without it still yields records.
    probeOptional(QStringLiteral("messages"),
                  {QStringLiteral("flagged"), QStringLiteral("conversation_id"),
                   QStringLiteral("message_id")},
                  kMain);
    probeOptional(QStringLiteral("addresses"), {QStringLiteral("comment")},
                  m_usesUnifiedSchema ? kMain : kProtected);
    return true;
}

void AppleMailDBReader::dumpSchema()
{
    // Structure and counts only: the samples of subjects, senders and message ids that would
    // help here are personal data, which diagnostics never print.
    QStringList tables;
    try {
        SqliteStatement statement = m_db->prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
        while (statement.step())
            tables.append(statement.text(0));
    } catch (const SqliteError& e) {
        log::info(kComponent, QStringLiteral("Schema dump failed: ") + QString::fromUtf8(e.what()));
        return;
    }
    log::info(kComponent, QStringLiteral("ALL TABLES (%1): %2")
                              .arg(tables.size())
                              .arg(tables.join(QStringLiteral(", "))));
    for (const QString& table : tables)
        log::debug(
            kComponent,
            QStringLiteral("TABLE '%1': %2")
                .arg(table, localDatabase::columns(*m_db, table).join(QStringLiteral(", "))));
    for (const QString& table : {QStringLiteral("messages"), QStringLiteral("mailboxes")}) {
        try {
            SqliteStatement count = m_db->prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table);
            if (count.step())
                log::info(kComponent,
                          QStringLiteral("COUNT(%1): %2").arg(table).arg(count.integer(0)));
        } catch (const SqliteError&) {
            // The schema check that follows names what is missing.
        }
    }
}

void AppleMailDBReader::logInboxFigures(double cutoff)
{
    try {
        SqliteStatement statement =
            m_db->prepare(QStringLiteral("SELECT COUNT(*), MIN(date_received), MAX(date_received)\n"
                                         "FROM messages m\n"
                                         "JOIN mailboxes mb ON m.mailbox = mb.ROWID\n"
                                         "WHERE mb.url LIKE '%INBOX%' AND m.deleted = 0"));
        if (statement.step()) {
            log::info(kComponent,
                      QStringLiteral("INBOX: count=%1, minDate=%2, maxDate=%3")
                          .arg(statement.integer(0))
                          .arg(shortest(statement.real(1)), shortest(statement.real(2))));
            log::info(kComponent, QStringLiteral("Cutoff looking for: ") + shortest(cutoff));
        }
    } catch (const SqliteError&) {
        // Only a diagnostic; the main query reports its own failure.
    }
}

QString AppleMailDBReader::mainStatement() const
{
    const auto optional = [this](const QString& name, const QString& present,
                                 const QString& absent) {
        return m_optionalColumns.contains(name) ? present : absent;
    };
    QStringList lines = {
        QStringLiteral("SELECT"),
        QStringLiteral("    m.ROWID,"),
        QStringLiteral("    subj.subject,"),
        QStringLiteral("    addr.address,"),
        QStringLiteral("    ") +
            optional(QStringLiteral("addresses.comment"), QStringLiteral("addr.comment"),
                     QStringLiteral("'' as comment")) +
            u',',
        QStringLiteral("    m.date_received,"),
        QStringLiteral("    mb.url,"),
        QStringLiteral("    m.read,"),
        QStringLiteral("    ") +
            optional(QStringLiteral("messages.flagged"), QStringLiteral("m.flagged"),
                     QStringLiteral("0 as flagged")) +
            u',',
        QStringLiteral("    ") +
            optional(QStringLiteral("messages.conversation_id"),
                     QStringLiteral("m.conversation_id"),
                     QStringLiteral("NULL as conversation_id")) +
            u',',
        QStringLiteral("    ") + optional(QStringLiteral("messages.message_id"),
                                          QStringLiteral("m.message_id"),
                                          QStringLiteral("NULL as message_id")),
        QStringLiteral("FROM messages m"),
    };
    if (m_usesUnifiedSchema) {
        lines << QStringLiteral("LEFT JOIN addresses addr ON m.sender = addr.ROWID")
              << QStringLiteral("LEFT JOIN subjects subj ON m.subject = subj.ROWID");
    } else {
        lines << QStringLiteral("LEFT JOIN senders s ON m.sender = s.ROWID")
              << QStringLiteral("LEFT JOIN sender_addresses sa ON s.ROWID = sa.sender")
              << QStringLiteral("LEFT JOIN protected.addresses addr ON sa.address = addr.ROWID")
              << QStringLiteral("LEFT JOIN protected.subjects subj ON m.subject = subj.ROWID");
    }
    // A sender with several addresses joins once per address: one row per message all the same.
    lines << QStringLiteral("LEFT JOIN mailboxes mb ON m.mailbox = mb.ROWID")
          << QStringLiteral("WHERE mb.url LIKE '%INBOX%'")
          << QStringLiteral("    AND m.deleted = 0")
          << QStringLiteral("    AND m.date_received > ?") << QStringLiteral("GROUP BY m.ROWID")
          << QStringLiteral("ORDER BY m.date_received DESC") << QStringLiteral("LIMIT ?");
    return lines.join(u'\n');
}

QList<LocalMailMessage> AppleMailDBReader::fetchMessages(int sinceHours, int limit)
{
    if (!m_db)
        return {};
    const double cutoff = secondsSinceReference(m_clock.now().addSecs(-qint64(sinceHours) * 3600));
    logInboxFigures(cutoff);
    SqliteStatement statement = [&] {
        try {
            return m_db->prepare(mainStatement());
        } catch (const SqliteError& e) {
            log::info(kComponent, QStringLiteral("Query failed: ") + QString::fromUtf8(e.what()));
            throw;
        }
    }();
    statement.bind(1, cutoff).bind(2, limit);
    QList<LocalMailMessage> messages;
    int rows = 0;
    while (statement.step()) {
        if (rows++ < 5)
            log::info(kComponent, QStringLiteral("Raw msg [%1]: read=%2, flagged=%3")
                                      .arg(statement.integer(0))
                                      .arg(statement.integer(6))
                                      .arg(statement.integer(7)));
        if (std::optional<LocalMailMessage> message = parseMessage(statement))
            messages.append(std::move(*message));
    }
    const auto unread = std::count_if(messages.begin(), messages.end(),
                                      [](const LocalMailMessage& m) { return !m.isRead; });
    const auto flagged = std::count_if(messages.begin(), messages.end(),
                                       [](const LocalMailMessage& m) { return m.isFlagged; });
    log::info(kComponent, QStringLiteral("Fetched %1 messages from last %2 hours")
                              .arg(messages.size())
                              .arg(sinceHours));
    log::info(kComponent, QStringLiteral("Unread: %1, Flagged: %2").arg(unread).arg(flagged));
    return messages;
}

std::optional<LocalMailMessage> AppleMailDBReader::parseMessage(const SqliteStatement& row) const
{
    if (row.isNull(2))
        return std::nullopt;
    LocalMailMessage message;
    message.senderAddress = row.text(2);
    message.timestamp = dateFromReference(row.real(4));
    message.id = rowIdentifier(row.integer(0), message.timestamp);
    message.messageId = row.optionalText(9);
    message.subject = row.optionalText(1).value_or(QStringLiteral("(No Subject)"));
    message.senderHash = identifierHash(message.senderAddress);
    const QString comment = row.optionalText(3).value_or(QString());
    message.senderDisplay = comment.isEmpty() ? m_names(message.senderAddress) : comment;
    if (!row.isNull(8))
        message.conversationId = identifierHash(QString::number(row.integer(8)));
    message.mailboxUrl = row.optionalText(5).value_or(QString());
    message.isRead = row.integer(6) == 1;
    message.isFlagged = row.integer(7) == 1;
    message.accountType = mailAccountType::detect(message.mailboxUrl);
    return message;
}

QList<LocalMailMessage> AppleMailDBReader::fetchActionableMessages(int hours, int limit)
{
    const QList<LocalMailMessage> all = fetchMessages(hours, 2 * limit);
    QList<LocalMailMessage> kept;
    for (const LocalMailMessage& message : all) {
        if (!message.isRead || message.isFlagged)
            kept.append(message);
    }
    log::info(
        kComponent,
        QStringLiteral("%1 actionable messages from %2 total").arg(kept.size()).arg(all.size()));
    return kept.mid(0, limit);
}

std::optional<qint64> AppleMailDBReader::maxRowId()
{
    if (!m_db)
        return std::nullopt;
    SqliteStatement statement = m_db->prepare(QStringLiteral("SELECT MAX(ROWID) FROM messages"));
    if (!statement.step())
        return std::nullopt;
    const qint64 value = statement.integer(0);
    return value >= 1 ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace ovra
