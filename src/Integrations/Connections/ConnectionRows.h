#pragma once

#include "ConnectionProvider.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUuid>
#include <optional>

namespace ovra {

class Clock;
class SupabaseManager;

/// The signed-in user's rows of one provider's connection table: the list (without tokens),
/// reads and writes of one row, and removal. GUI thread only.
class ConnectionRows : public QObject
{
    Q_OBJECT
public:
    /// `provider` names the table, its columns and the log words; it outlives this.
    ConnectionRows(const ConnectionProvider& provider, SupabaseManager& supabase,
                   const Clock& clock, QObject* parent = nullptr);

    /// The rows of the last successful load, in the back end's order.
    const QList<QJsonObject>& rows() const { return m_rows; }
    std::optional<QJsonObject> row(const QUuid& id) const;

    /// Replaces the rows with the signed-in user's. True when they were replaced; false when
    /// the load failed (logged), a reset() came first or this list is gone. Never throws.
    QCoro::Task<bool> load();
    /// Empties the list.
    void clear();
    /// Empties the list and drops the loads still in flight.
    void reset();
    /// Deletes the rows whose `column` holds `value`; false when that failed (logged after
    /// `failure`) or this list is gone by then.
    QCoro::Task<bool> remove(QString column, QString value, QString failure);

    /// `columns` of one row. Throws OAuthError (invalidResponse when there is no such row) or
    /// the back end's error.
    QCoro::Task<QJsonObject> readRow(QUuid id, QString columns);
    /// Writes `values` into the row. Throws the back end's error.
    QCoro::Task<> updateRow(QUuid id, QJsonObject values);
    /// Stamps last_sync_at of the row with now. Never throws.
    QCoro::Task<> updateLastSync(QUuid id);

Q_SIGNALS:
    void rowsChanged();

private:
    void setRows(QList<QJsonObject> rows);

    const ConnectionProvider& m_provider;
    SupabaseManager& m_supabase;
    const Clock& m_clock;
    QList<QJsonObject> m_rows;
    /// Moved on by reset(): a load that started before it is dropped.
    quint64 m_generation = 0;
};

} // namespace ovra
