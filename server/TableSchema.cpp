#include "TableSchema.h"

#include <QJsonArray>
#include <algorithm>

namespace ovra::server {

namespace {
using T = ColumnType;
using F = Column::Fill;

Column id()
{
    return {"id", T::Uuid, true, F::NewUuid};
}
Column owner()
{
    return {"user_id", T::Uuid, true};
}
Column required(const QString& name, T type = T::Text)
{
    return {name, type, true};
}
Column optional(const QString& name, T type = T::Text)
{
    return {name, type};
}
Column createdAt(const QString& name = QStringLiteral("created_at"))
{
    return {name, T::Timestamp, true, F::Now};
}
Column updatedAt()
{
    return {"updated_at", T::Timestamp, true, F::Now, {}, true};
}
Column defaulted(const QString& name, T type, const QJsonValue& value)
{
    return {name, type, true, F::Value, value};
}

// Connection tables filled by the hosted back end's OAuth functions; the app lists, stamps and
// deletes their rows.
TableDef connectionTable(const QString& name, const QString& remoteKey, QList<Column> extra)
{
    QList<Column> columns{id(), owner(), required(remoteKey)};
    columns += extra;
    columns += {optional("access_token"),
                optional("refresh_token"),
                optional("token_type"),
                optional("scope"),
                optional("expires_at", T::Timestamp),
                optional("metadata", T::Json),
                createdAt(),
                updatedAt(),
                optional("last_sync_at", T::Timestamp)};
    return {name, "user_id", columns, {{"id"}, {"user_id", remoteKey}}};
}

// A write of the streak never takes the user's row back, judged against the row as it stands
// when the write lands (the store applies one write at a time): an earlier last done keeps the
// row's streak and start, the same day keeps the longer streak with its start, and the longest is
// never lowered. A row with no last done, or one the store cannot read as a date, takes the write.
QString streakNeverMovesBack()
{
    const QString back = QStringLiteral(
        "(date(OLD.last_completion_date) IS NOT NULL AND (NEW.last_completion_date IS NULL OR "
        "date(NEW.last_completion_date) < date(OLD.last_completion_date) OR "
        "(date(NEW.last_completion_date) = date(OLD.last_completion_date) AND "
        "NEW.current_streak < OLD.current_streak)))");
    const QString current =
        QStringLiteral("CASE WHEN %1 THEN OLD.current_streak ELSE NEW.current_streak END")
            .arg(back);
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS \"user_streaks_never_back\" AFTER UPDATE ON "
               "\"user_streaks\" WHEN %1 OR NEW.longest_streak < OLD.longest_streak OR "
               "NEW.longest_streak < NEW.current_streak BEGIN UPDATE \"user_streaks\" SET "
               "\"current_streak\" = %2, "
               "\"last_completion_date\" = CASE WHEN %1 THEN OLD.last_completion_date ELSE "
               "NEW.last_completion_date END, "
               "\"streak_start_date\" = CASE WHEN %1 THEN OLD.streak_start_date ELSE "
               "NEW.streak_start_date END, "
               "\"longest_streak\" = max(OLD.longest_streak, NEW.longest_streak, %2) "
               "WHERE rowid = NEW.rowid; END")
        .arg(back, current);
}

QList<TableDef> buildTables()
{
    QList<TableDef> t;
    t.append({"users",
              "id",
              {{"id", T::Uuid, true},
               optional("email"),
               createdAt(),
               optional("onboarding_step"),
               optional("onboarding_completed_at", T::Timestamp)},
              {{"id"}}});
    t.append({"connected_accounts",
              "user_id",
              {id(), owner(), required("provider"), required("provider_account_id"),
               optional("account_email"), optional("display_name"),
               defaulted("is_enabled", T::Boolean, true), optional("is_active", T::Boolean),
               defaulted("status", T::Text, "ok"), optional("last_sync_at", T::Timestamp),
               createdAt("connected_at"), updatedAt(), optional("metadata", T::Json)},
              {{"id"}, {"user_id", "provider", "provider_account_id"}},
              {},
              true});
    t.append({"account_tokens",
              "user_id",
              {id(), required("account_id", T::Uuid), owner(), required("access_token_encrypted"),
               optional("refresh_token_encrypted"), optional("token_type"), optional("scope"),
               optional("expires_at", T::Timestamp), createdAt(), updatedAt()},
              {{"id"}, {"account_id"}},
              {{"account_id", "connected_accounts"}}});
    t.append({"imap_connections",
              "user_id",
              {id(), owner(), required("email"), required("provider"), required("imap_host"),
               required("imap_port", T::Integer), required("imap_security"), required("username"),
               optional("display_name"), defaulted("is_enabled", T::Boolean, true),
               defaulted("status", T::Text, "ok"), optional("last_error"),
               optional("last_sync_at", T::Timestamp), optional("sync_cursor"),
               createdAt("connected_at"), updatedAt(), required("password_encrypted")},
              {{"id"}, {"user_id", "email"}}});
    t.append({"onboarding_responses",
              "user_id",
              {id(), owner(), required("question_key"), required("question_version", T::Integer),
               required("answer_type"), defaulted("answers", T::TextArray, QJsonArray()),
               createdAt(), updatedAt()},
              {{"id"}, {"user_id", "question_key", "question_version"}}});
    t.append(
        {"user_streaks",
         "user_id",
         {id(), owner(), defaulted("current_streak", T::Integer, 0),
          defaulted("longest_streak", T::Integer, 0), optional("last_completion_date", T::Date),
          optional("streak_start_date", T::Date), createdAt(), updatedAt()},
         {{"id"}, {"user_id"}},
         {},
         false,
         {streakNeverMovesBack()}});
    t.append(connectionTable("microsoft_connections", "microsoft_user_id",
                             {optional("microsoft_user_name"), optional("microsoft_user_email")}));
    t.append(connectionTable("notion_connections", "notion_workspace_id",
                             {optional("notion_workspace_name"), optional("notion_bot_id"),
                              optional("owner", T::Json)}));
    t.append(connectionTable("linear_connections", "linear_organization_id",
                             {required("linear_user_id"), optional("linear_user_name"),
                              optional("linear_user_email"), optional("linear_organization_name"),
                              optional("linear_organization_url_key")}));
    t.append(connectionTable("todoist_connections", "todoist_user_id",
                             {optional("todoist_user_name"), optional("todoist_user_email")}));
    t.append(connectionTable("ticktick_connections", "ticktick_user_id",
                             {optional("ticktick_user_name"), optional("ticktick_user_email")}));
    return t;
}

QString sqlType(ColumnType type)
{
    return type == T::Integer || type == T::Boolean ? QStringLiteral("INTEGER")
                                                    : QStringLiteral("TEXT");
}

QString quoted(const QString& name)
{
    return '"' + name + '"';
}

QString quotedList(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out.append(quoted(n));
    return out.join(", ");
}
} // namespace

const Column* TableDef::column(const QString& name) const
{
    for (const Column& c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

bool TableDef::isUniqueKey(QStringList names) const
{
    names.sort();
    return std::any_of(uniqueKeys.begin(), uniqueKeys.end(), [&](QStringList key) {
        key.sort();
        return key == names;
    });
}

QString TableDef::createSql() const
{
    QStringList parts;
    for (const Column& c : columns)
        parts.append(quoted(c.name) + ' ' + sqlType(c.type) + (c.notNull ? " NOT NULL" : ""));
    parts.append("PRIMARY KEY (" + quotedList(uniqueKeys.first()) + ')');
    for (qsizetype i = 1; i < uniqueKeys.size(); ++i)
        parts.append("UNIQUE (" + quotedList(uniqueKeys[i]) + ')');
    for (const Reference& r : references)
        parts.append("FOREIGN KEY (" + quoted(r.column) + ") REFERENCES " + quoted(r.table) +
                     "(\"id\") ON DELETE CASCADE");
    return "CREATE TABLE IF NOT EXISTS " + quoted(name) + " (" + parts.join(", ") + ')';
}

namespace TableSchema {

const QList<TableDef>& tables()
{
    static const QList<TableDef> all = buildTables();
    return all;
}

const TableDef* find(const QString& name)
{
    for (const TableDef& t : tables())
        if (t.name == name)
            return &t;
    return nullptr;
}

QString typeName(ColumnType type)
{
    switch (type) {
    case T::Uuid:
        return "uuid";
    case T::Text:
        return "text";
    case T::Integer:
        return "int8";
    case T::Boolean:
        return "bool";
    case T::Timestamp:
        return "timestamptz";
    case T::Date:
        return "date";
    case T::Json:
        return "jsonb";
    case T::TextArray:
        return "_text";
    }
    return "text";
}

} // namespace TableSchema
} // namespace ovra::server
