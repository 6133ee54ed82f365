#include "ConnectionRows.h"

#include "Clock.h"
#include "ErrorText.h"
#include "Json.h"
#include "Log.h"
#include "OAuthError.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"

#include <QPointer>
#include <utility>

namespace ovra {

ConnectionRows::ConnectionRows(const ConnectionProvider& provider, SupabaseManager& supabase,
                               const Clock& clock, QObject* parent)
    : QObject(parent), m_provider(provider), m_supabase(supabase), m_clock(clock)
{}

std::optional<QJsonObject> ConnectionRows::row(const QUuid& id) const
{
    for (const QJsonObject& candidate : m_rows) {
        if (json::parseUuid(candidate.value(QStringLiteral("id")).toString()) == id)
            return candidate;
    }
    return std::nullopt;
}

void ConnectionRows::setRows(QList<QJsonObject> rows)
{
    if (m_rows == rows)
        return;
    m_rows = std::move(rows);
    Q_EMIT rowsChanged();
}

void ConnectionRows::clear()
{
    setRows({});
}

void ConnectionRows::reset()
{
    ++m_generation;
    setRows({});
}

QCoro::Task<bool> ConnectionRows::load()
{
    QPointer<ConnectionRows> self(this);
    const quint64 generation = m_generation;
    const SessionScope scope = m_supabase.session().current();
    const QString component = m_provider.component;
    const QString failure = QStringLiteral("Failed to load %1: ").arg(m_provider.listNoun);
    QJsonArray reply;
    try {
        // Named columns only (no tokens), and only the signed-in user's rows.
        reply = co_await m_supabase.client()
                    .from(m_provider.table)
                    .select(m_provider.listColumns)
                    .eq(QStringLiteral("user_id"), m_supabase.currentUserId())
                    .execute();
    } catch (const std::exception& e) {
        if (self && generation == m_generation)
            log::error(component, failure + loggableError(e));
        co_return false;
    }
    // A load that started before a sign-out belongs to a session that is gone.
    if (!self || generation != m_generation || !scope.isActive())
        co_return false;
    QList<QJsonObject> rows;
    try {
        for (qsizetype i = 0; i < reply.size(); ++i) {
            if (!reply.at(i).isObject())
                throw DecodeError(QStringLiteral("[%1]").arg(i), QStringLiteral("not an object"));
            const QJsonObject row = reply.at(i).toObject();
            if (m_provider.checkRow)
                m_provider.checkRow(row);
            rows.append(row);
        }
    } catch (const std::exception& e) {
        log::error(component, failure + loggableError(e));
        co_return false;
    }
    setRows(std::move(rows));
    co_return true;
}

QCoro::Task<bool> ConnectionRows::remove(QString column, QString value, QString failure)
{
    QPointer<ConnectionRows> self(this);
    const QString component = m_provider.component;
    try {
        co_await m_supabase.client().from(m_provider.table).remove().eq(column, value).execute();
    } catch (const std::exception& e) {
        if (self)
            log::error(component, failure + loggableError(e));
        co_return false;
    }
    co_return !self.isNull();
}

QCoro::Task<QJsonObject> ConnectionRows::readRow(QUuid id, QString columns)
{
    const QJsonArray rows = co_await m_supabase.client()
                                .from(m_provider.table)
                                .select(columns)
                                .eq(QStringLiteral("id"), json::uuidString(id))
                                .execute();
    if (rows.isEmpty() || !rows.first().isObject())
        throw OAuthError::make(OAuthError::Case::invalidResponse);
    co_return rows.first().toObject();
}

QCoro::Task<> ConnectionRows::updateRow(QUuid id, QJsonObject values)
{
    co_await m_supabase.client()
        .from(m_provider.table)
        .update(values)
        .eq(QStringLiteral("id"), json::uuidString(id))
        .execute();
}

QCoro::Task<> ConnectionRows::updateLastSync(QUuid id)
{
    QPointer<ConnectionRows> self(this);
    const QString component = m_provider.component;
    QJsonObject values;
    values.insert(QStringLiteral("last_sync_at"), json::toIso8601(m_clock.now()));
    try {
        co_await updateRow(id, values);
    } catch (const std::exception& e) {
        if (self)
            log::error(component,
                       QStringLiteral("Failed to update last sync: ") + loggableError(e));
    }
}

} // namespace ovra
