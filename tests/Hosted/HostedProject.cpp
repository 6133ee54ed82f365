#include "HostedProject.h"

#include <QDir>

namespace ovra::test {

namespace {
using server::ColumnType;

QString migrationsDir()
{
    return QStringLiteral(OVRA_HOSTED_DIR "/supabase/migrations");
}
} // namespace

HostedProject::HostedProject()
{
    if (!m_db.isRunning()) {
        m_problem = m_db.problem();
        return;
    }
    // The platform sets itself up as its own superuser; migrations run as "postgres", which is
    // not one.
    QList<QPair<QString, QString>> files{
        {QStringLiteral(OVRA_TEST_SOURCE_DIR "/Hosted/platform-stand-in.sql"),
         PostgresServer::kSuperuser}};
    const QDir migrations(migrationsDir());
    for (const QString& name : migrations.entryList({"*.sql"}, QDir::Files, QDir::Name))
        files.append({migrations.filePath(name), QStringLiteral("postgres")});
    for (const auto& [file, login] : files) {
        const PostgresServer::Result applied = m_db.runFile(file, login);
        if (!applied.ok()) {
            m_problem = QFileInfo(file).fileName() + ": " + applied.error;
            return;
        }
    }
}

QString HostedProject::addUser(const QString& email) const
{
    const PostgresServer::Result added =
        m_db.run("insert into auth.users (id, email) values (gen_random_uuid(), " + sqlText(email) +
                 ") returning id");
    return added.rows.value(0);
}

RowValues::RowValues(const server::TableDef& table, const QString& userId, const QString& accountId,
                     const QString& tag)
    : m_table(table)
{
    for (const server::Column& c : table.columns) {
        const bool owner = c.name == table.ownerColumn;
        if (!owner && (!c.notNull || c.fill != server::Column::Fill::None))
            continue;
        QJsonValue value;
        QString sql;
        switch (c.type) {
        case ColumnType::Uuid:
            value = owner ? userId : accountId;
            // Without an account given, the user's first one.
            sql = owner || !accountId.isEmpty()
                      ? sqlText(value.toString()) + "::uuid"
                      : "(select id from public.connected_accounts where user_id = " +
                            sqlText(userId) + " order by connected_at limit 1)";
            break;
        case ColumnType::Text:
            value = c.name + '-' + tag;
            sql = sqlText(value.toString());
            break;
        case ColumnType::Integer:
            value = 993;
            sql = QStringLiteral("993");
            break;
        case ColumnType::Boolean:
            value = true;
            sql = QStringLiteral("true");
            break;
        case ColumnType::Timestamp:
            value = QStringLiteral("2026-12-15T08:30:00Z");
            sql = sqlText(value.toString()) + "::timestamptz";
            break;
        case ColumnType::Date:
            value = QStringLiteral("2026-12-15");
            sql = sqlText(value.toString()) + "::date";
            break;
        case ColumnType::Json:
            value = QJsonObject{{"tag", tag}};
            sql = sqlText(QStringLiteral("{\"tag\": \"%1\"}").arg(tag)) + "::jsonb";
            break;
        case ColumnType::TextArray:
            value = QJsonArray{tag};
            sql = sqlText('{' + tag + '}') + "::text[]";
            break;
        }
        m_values.append({c.name, sql});
        m_json.insert(c.name, value);
    }
}

void RowValues::set(const QString& column, const QString& sqlValue)
{
    for (auto& [name, value] : m_values)
        if (name == column) {
            value = sqlValue;
            return;
        }
    m_values.append({column, sqlValue});
}

QString RowValues::insertSql() const
{
    QStringList names, values;
    for (const auto& [name, value] : m_values) {
        names.append(name);
        values.append(value);
    }
    return QStringLiteral("insert into public.%1 (%2) values (%3)")
        .arg(m_table.name, names.join(", "), values.join(", "));
}

QJsonObject RowValues::json() const
{
    return m_json;
}

} // namespace ovra::test
