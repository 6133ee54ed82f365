#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace ovra {

class SupabaseClient;

/// One request on a table, built by chaining: `from("t").select("a,b").eq("user_id", id)`,
/// `from("t").insert(row).select()`, `from("t").upsert(rows, "user_id,email")`,
/// `from("t").update(values).eq("id", id)`, `from("t").remove().eq("id", id)`. Values are
/// always sent encoded, never pasted into the query.
class SupabaseQuery
{
public:
    SupabaseQuery(SupabaseClient& client, QString table);

    /// Reads `columns`; after insert, upsert or update, asks for the written rows back.
    SupabaseQuery& select(const QString& columns = QStringLiteral("*"));
    /// Inserts one row (an object) or several (an array).
    SupabaseQuery& insert(const QJsonValue& rows);
    /// Inserts, or on a clash of `onConflict` (comma-separated columns) updates only the
    /// columns given in the rows.
    SupabaseQuery& upsert(const QJsonValue& rows, const QString& onConflict);
    SupabaseQuery& update(const QJsonObject& values);
    SupabaseQuery& remove();
    /// Keeps rows whose `column` equals `value`.
    SupabaseQuery& eq(const QString& column, const QString& value);

    /// Sends the request and returns the rows of the answer (empty when none were asked for).
    /// Throws SupabaseError.
    QCoro::Task<QJsonArray> execute() const;

private:
    enum class Method
    {
        Read,
        Insert,
        Upsert,
        Update,
        Delete
    };

    struct Request
    {
        QString table;
        Method method = Method::Read;
        std::optional<QString> columns;
        QJsonValue body;
        QString onConflict;
        QList<QPair<QString, QString>> filters;
    };

    static QCoro::Task<QJsonArray> run(SupabaseClient* client, Request request);

    SupabaseClient* m_client;
    Request m_request;
};

} // namespace ovra
