#pragma once

#include "Sqlite.h"

#include <QDateTime>

namespace ovra::test {

/// Builds a local Messages database ("chat.db") with the tables the reader relies on.
class MessagesDatabaseBuilder
{
public:
    explicit MessagesDatabaseBuilder(const QString& path) : m_db(path)
    {
        m_db.exec(QStringLiteral(
            "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, date "
            "INTEGER, is_from_me INTEGER, handle_id INTEGER);"
            "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);"
            "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, chat_identifier TEXT, display_name "
            "TEXT);"
            "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);"
            "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);"));
    }

    /// A chat with these handles (their rows are 1, 2, ... in the order first seen).
    qint64 addChat(const QString& identifier, const QStringList& handles)
    {
        const qint64 chat = ++m_chats;
        m_db.prepare(QStringLiteral("INSERT INTO chat VALUES (?, ?, '')"))
            .bind(1, chat)
            .bind(2, identifier)
            .run();
        for (const QString& handle : handles)
            m_db.prepare(QStringLiteral("INSERT INTO chat_handle_join VALUES (?, ?)"))
                .bind(1, chat)
                .bind(2, handleRow(handle))
                .run();
        return chat;
    }

    /// A message; `sender` empty means none (the user's own or unknown), `chats` may be empty.
    void addMessage(qint64 row, const std::optional<QString>& text, qint64 rawDate,
                    const QString& sender, QList<qint64> chats = {}, bool fromMe = false)
    {
        m_db.prepare(QStringLiteral("INSERT INTO message VALUES (?, ?, ?, ?, ?, ?)"))
            .bind(1, row)
            .bind(2, QStringLiteral("guid-%1").arg(row))
            .bind(3, text)
            .bind(4, rawDate)
            .bind(5, fromMe)
            .bind(6, sender.isEmpty() ? qint64(0) : handleRow(sender))
            .run();
        for (qint64 chat : chats)
            m_db.prepare(QStringLiteral("INSERT INTO chat_message_join VALUES (?, ?)"))
                .bind(1, chat)
                .bind(2, row)
                .run();
    }

    SqliteDatabase& db() { return m_db; }

    /// Nanoseconds since 2001-01-01, the unit of current files.
    static qint64 nanoseconds(const QDateTime& date) { return seconds(date) * 1'000'000'000LL; }
    static qint64 seconds(const QDateTime& date)
    {
        return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(date);
    }

private:
    qint64 handleRow(const QString& handle)
    {
        SqliteStatement find =
            m_db.prepare(QStringLiteral("SELECT ROWID FROM handle WHERE id = ?"));
        find.bind(1, handle);
        if (find.step())
            return find.integer(0);
        m_db.prepare(QStringLiteral("INSERT INTO handle (id) VALUES (?)")).bind(1, handle).run();
        return m_db.lastInsertRowId();
    }

    SqliteDatabase m_db;
    qint64 m_chats = 0;
};

} // namespace ovra::test
