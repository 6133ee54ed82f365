#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

namespace ovra::server {

/// What one table write holds while it is worked out: each row it reads, as it finds it and as it
/// leaves it, in the memory it takes once read (see RowFootprint), and the text of the rows it
/// answers with. Each is counted before it is held; past the bound the write is refused (413),
/// and its transaction, never committed, leaves nothing written and nothing published. Writes
/// are worked out one at a time, so this is all any write holds at once.
class WriteBound
{
public:
    /// `answerRows`: the answer carries the rows written (return=representation), each with the
    /// columns `select` names.
    WriteBound(qint64 limit, bool answerRows, QStringList select);

    /// Counts a row about to be read, which will take `heldBytes`.
    void read(qint64 heldBytes);
    /// A row written: counted into the answer when it carries rows.
    void answer(const QJsonObject& row);
    /// Rows written so far.
    qsizetype answered() const { return m_answered; }
    /// The rows answered, without the array's brackets: the row's object when answered() is 1.
    QByteArray onlyRow() const;
    /// The rows answered, as a JSON array; the bound holds no more of them.
    QByteArray takeRows();

private:
    void count(qint64 bytes);

    qint64 m_limit;
    qint64 m_held = 0;
    bool m_answerRows;
    QStringList m_select;
    QByteArray m_rows = "[";
    qsizetype m_answered = 0;
};

} // namespace ovra::server
