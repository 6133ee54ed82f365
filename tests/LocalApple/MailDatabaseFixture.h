#pragma once

#include "Json.h"
#include "Sqlite.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QStringList>

namespace ovra::test {

/// Builds a local Mail index in either layout: addresses and subjects in a separate
/// "Protected Index" beside "Envelope Index", or all in the envelope file.
class MailDatabaseBuilder
{
public:
    enum class Layout
    {
        Separate,
        Unified,
    };
    struct Options
    {
        Layout layout = Layout::Separate;
        /// The columns the reader can do without.
        bool optionalColumns = true;
    };
    struct Message
    {
        qint64 rowId = 0;
        std::optional<QString> subject;
        QString address;
        QString comment;
        QDateTime received;
        bool inbox = true;
        bool read = false;
        bool flagged = false;
        bool deleted = false;
        std::optional<qint64> conversation;
        std::optional<QString> messageId;
    };

    MailDatabaseBuilder(const QString& folder, Options options)
        : m_options(options), m_envelope(QDir(folder).filePath(QStringLiteral("Envelope Index"))),
          m_protected(QDir(folder).filePath(QStringLiteral("Protected Index")))
    {
        QDir().mkpath(folder);
        SqliteDatabase envelope(m_envelope);
        envelope.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        const QString extra = options.optionalColumns
                                  ? QStringLiteral(", flagged INTEGER, conversation_id INTEGER, "
                                                   "message_id TEXT")
                                  : QString();
        envelope.exec(QStringLiteral("CREATE TABLE messages (ROWID INTEGER PRIMARY KEY, sender "
                                     "INTEGER, subject INTEGER, date_received INTEGER, mailbox "
                                     "INTEGER, read INTEGER, deleted INTEGER%1);"
                                     "CREATE TABLE senders (ROWID INTEGER PRIMARY KEY);"
                                     "CREATE TABLE sender_addresses (sender INTEGER, address "
                                     "INTEGER);"
                                     "CREATE TABLE mailboxes (ROWID INTEGER PRIMARY KEY, url TEXT);"
                                     "INSERT INTO mailboxes VALUES (1, 'imap://ann%40example.org@"
                                     "mail.example.org/INBOX'), (2, 'imap://ann@mail.example.org/"
                                     "Archive');")
                          .arg(extra));
        if (options.layout == Layout::Separate) {
            SqliteDatabase protectedIndex(m_protected);
            protectedIndex.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            createPersonalTables(protectedIndex);
        } else {
            createPersonalTables(envelope);
        }
    }

    QString envelopePath() const { return m_envelope; }

    void add(const Message& m)
    {
        SqliteDatabase envelope(m_envelope);
        SqliteDatabase personal(m_options.layout == Layout::Separate ? m_protected : m_envelope);
        qint64& address = m_addresses[m.address];
        if (address == 0) {
            address = m_addresses.size();
            SqliteStatement insert = personal.prepare(
                m_options.optionalColumns ? QStringLiteral("INSERT INTO addresses VALUES (?, ?, ?)")
                                          : QStringLiteral("INSERT INTO addresses VALUES (?, ?)"));
            insert.bind(1, address).bind(2, m.address);
            if (m_options.optionalColumns)
                insert.bind(3, m.comment);
            insert.run();
            envelope.prepare(QStringLiteral("INSERT INTO senders VALUES (?)"))
                .bind(1, address)
                .run();
            envelope.prepare(QStringLiteral("INSERT INTO sender_addresses VALUES (?, ?)"))
                .bind(1, address)
                .bind(2, address)
                .run();
        }
        if (m.subject)
            personal.prepare(QStringLiteral("INSERT INTO subjects VALUES (?, ?)"))
                .bind(1, m.rowId)
                .bind(2, *m.subject)
                .run();
        const qint64 received = m.received.toSecsSinceEpoch() - qint64(json::kReferenceEpochOffset);
        SqliteStatement insert = envelope.prepare(
            m_options.optionalColumns
                ? QStringLiteral("INSERT INTO messages VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                : QStringLiteral("INSERT INTO messages VALUES (?, ?, ?, ?, ?, ?, ?)"));
        insert.bind(1, m.rowId)
            .bind(2, address)
            .bind(3, m.rowId)
            .bind(4, received)
            .bind(5, m.inbox ? 1 : 2)
            .bind(6, m.read)
            .bind(7, m.deleted);
        if (m_options.optionalColumns)
            insert.bind(8, m.flagged).bind(9, m.conversation).bind(10, m.messageId);
        insert.run();
    }

    /// A second address of the same sender (the separate layout allows several).
    void addSenderAddress(const QString& existing, const QString& another)
    {
        SqliteDatabase personal(m_protected);
        const qint64 extra = 1000 + m_addresses.size();
        personal.prepare(QStringLiteral("INSERT INTO addresses (ROWID, address) VALUES (?, ?)"))
            .bind(1, extra)
            .bind(2, another)
            .run();
        SqliteDatabase envelope(m_envelope);
        envelope.prepare(QStringLiteral("INSERT INTO sender_addresses VALUES (?, ?)"))
            .bind(1, m_addresses.value(existing))
            .bind(2, extra)
            .run();
    }

private:
    void createPersonalTables(SqliteDatabase& db) const
    {
        db.exec(QStringLiteral("CREATE TABLE addresses (ROWID INTEGER PRIMARY KEY, address TEXT%1);"
                               "CREATE TABLE subjects (ROWID INTEGER PRIMARY KEY, subject TEXT);")
                    .arg(m_options.optionalColumns ? QStringLiteral(", comment TEXT") : QString()));
    }

    Options m_options;
    QString m_envelope;
    QString m_protected;
    QHash<QString, qint64> m_addresses;
};

} // namespace ovra::test
