#pragma once

#include "Decision.h"

#include <QDateTime>
#include <QList>
#include <QVarLengthArray>
#include <optional>
#include <unordered_map>

namespace ovra {

class Clock;
class PersistenceController;

/// What the user did with each item: the latest decision per key, kept in memory and written
/// through to the store at once.
class DecisionLedger
{
public:
    DecisionLedger(PersistenceController& persistence, const Clock& clock);
    /// The process-wide ledger over the shared store; loads its cache when created.
    static DecisionLedger& shared();

    /// Reads every stored decision into memory (oldest first, so the newest of a key wins).
    void loadCache();
    bool isCacheLoaded() const { return m_cacheLoaded; }

    /// Sets or replaces the decision of its key. False when the store write failed; the
    /// decision then stands for this run only.
    bool apply(const Decision& decision);
    /// Takes the decision of `key` away. False when the store write failed.
    bool remove(const DecisionKey& key);
    std::optional<Decision> decision(const DecisionKey& key);
    /// Decisions made at or after `since`, newest first.
    QList<Decision> decisions(const QDateTime& since);
    /// Replaces the decision of `key` by a reopened one that keeps its title and participants.
    void reopen(const DecisionKey& key);
    /// Removes the snoozes whose wake-up time has come.
    void clearExpiredSnoozes();

private:
    struct Entry
    {
        Decision decision;
        // Store rows that hold this decision, found by row id whatever their stored key text.
        QVarLengthArray<qint64, 1> rowIds;
    };

    // Not noexcept on purpose: the map then keeps each key's hash in its node, so a lookup
    // among many keys never hashes the other keys of a bucket again.
    struct KeyHash
    {
        size_t operator()(const QString& key) const { return qHash(key); }
    };

    bool persist(const Decision& decision, Entry& entry);

    PersistenceController& m_persistence;
    const Clock& m_clock;
    // Node-based, so loading many decisions never moves the entries already in it.
    std::unordered_map<QString, Entry, KeyHash> m_cache;
    bool m_cacheLoaded = false;
};

} // namespace ovra
