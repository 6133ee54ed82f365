#pragma once

#include "AppleMailFeatureStatus.h"
#include "LocalMailMessage.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ovra {

class Clock;
class SqliteDatabase;
class SqliteError;
class SqliteStatement;

/// Reads recent inbox messages from the local Mail index ("Envelope Index", with its
/// "Protected Index" beside it when Mail keeps one), strictly read-only. Open, read, close:
/// no connection outlives one operation of its owner. One thread at a time.
class AppleMailDBReader
{
public:
    /// A sender's name from the address book, or the address itself.
    using NameLookup = std::function<QString(const QString& address)>;

    AppleMailDBReader(QString envelopePath, const Clock& clock, NameLookup names);
    ~AppleMailDBReader();

    /// The companion file beside `envelopePath`.
    static QString protectedPathFor(const QString& envelopePath);

    QString envelopePath() const { return m_envelopePath; }
    /// The envelope file exists and is readable.
    bool checkDatabaseAccess() const;
    static inline const QString kBusyText =
        QStringLiteral("Mail database is busy. Try again later.");
    static inline const QString kDamagedText =
        QStringLiteral("Mail database is damaged and cannot be read.");

    /// ready, noAccess (missing, unreadable), schemaChanged, or an error: busy (Mail held a
    /// lock past the wait) or damaged.
    AppleMailFeatureStatus openConnection();
    void closeConnection();
    bool isOpen() const { return m_db != nullptr; }

    /// Inbox messages received in the last `sinceHours`, newest first, at most `limit`; empty
    /// when not open. Throws SqliteError when the query fails.
    QList<LocalMailMessage> fetchMessages(int sinceHours, int limit);
    /// The unread or flagged ones among twice `limit` recent messages, at most `limit`.
    QList<LocalMailMessage> fetchActionableMessages(int hours, int limit);
    /// The largest message row; none when empty or not open. Throws SqliteError.
    std::optional<qint64> maxRowId();

    /// What a failed open or read means for the user: busy, damaged or no access.
    static AppleMailFeatureStatus failureStatus(const SqliteError& error);

private:
    /// Opens, attaches the companion file and checks the schema. Throws SqliteError.
    AppleMailFeatureStatus openChecked();
    bool validateSchema();
    bool checkTable(const QString& table, const QStringList& required, const QString& schema);
    void probeOptional(const QString& table, const QStringList& optional, const QString& schema);
    void dumpSchema();
    void logInboxFigures(double cutoff);
    QString mainStatement() const;
    std::optional<LocalMailMessage> parseMessage(const SqliteStatement& row) const;

    QString m_envelopePath;
    const Clock& m_clock;
    NameLookup m_names;
    std::unique_ptr<SqliteDatabase> m_db;
    bool m_attached = false;
    bool m_usesUnifiedSchema = false;
    /// "messages.flagged", "addresses.comment", ...: what the open file has of the columns
    /// the query can do without.
    QSet<QString> m_optionalColumns;
};

} // namespace ovra
