#pragma once

#include <QList>
#include <QObject>

namespace ovra::server {

class WriteBacklog;

/// What waits for the peers of one client address, over all its connections and realtime
/// sockets: answers and messages written and not taken, and answers held back for them. Past
/// the address's budget none of its peers is read.
class AddressBacklog : public QObject
{
    Q_OBJECT

public:
    explicit AddressBacklog(qint64 budget) : m_budget(budget) {}

    /// One of the address's peers waits for `bytes` more (fewer when negative).
    void add(qint64 bytes);
    qint64 waiting() const { return m_waiting; }
    bool over() const { return m_waiting > m_budget; }

    /// The address's peers whose writer cannot hold back, realtime sockets: what waits for them
    /// answers no request.
    const QList<WriteBacklog*>& pushedTo() const { return m_pushedTo; }
    void enlistPushedTo(WriteBacklog* peer);
    void forget(WriteBacklog* peer) { m_pushedTo.removeOne(peer); }

Q_SIGNALS:
    /// over() changed.
    void overChanged();

private:
    qint64 m_budget;
    qint64 m_waiting = 0;
    QList<WriteBacklog*> m_pushedTo;
};

} // namespace ovra::server
