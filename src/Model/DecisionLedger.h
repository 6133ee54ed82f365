#pragma once

#include "Decision.h"

#include <QDateTime>
#include <QList>
#include <QVarLengthArray>
#include <optional>
#include <unordered_set>

namespace ovra {

class Clock;
class PersistenceController;

/// What the user did with each item: the latest decision per key, kept in memory and written
/// through to the store at once.
class DecisionLedger
{
public:
    DecisionLedger(PersistenceController& persistence, const Clock& clock);

    /// Reads every stored decision into memory (oldest first, so the newest of a key wins).
    void loadCache();
    bool isCacheLoaded() const { return m_cacheLoaded; }
    /// Forgets the decisions in memory and reads those of the store as it is now (after the
    /// store was reopened on another file).
    void reload();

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
        // Mutable inside the set: only the key's stable string is hashed, and a decision that
        // replaces another always carries the same one.
        mutable Decision decision;
        // Store rows that hold this decision, found by row id whatever their stored key text.
        mutable QVarLengthArray<qint64, 1> rowIds;
    };

    static const DecisionKey& keyOf(const DecisionKey& key) { return key; }
    static const DecisionKey& keyOf(const Entry& entry) { return entry.decision.key; }
    static size_t stableHash(const DecisionKey& key);
    static bool sameStableString(const DecisionKey& a, const DecisionKey& b);

    // Hash and equality of the stable string, worked out from the key's parts, so no stable
    // string is built per entry or per lookup. Not noexcept on purpose: the set then keeps each
    // hash in its node, so a lookup never hashes the other keys of a bucket again.
    struct KeyHash
    {
        using is_transparent = void;
        template <typename T> size_t operator()(const T& item) const
        {
            return stableHash(keyOf(item));
        }
    };
    struct KeyEqual
    {
        using is_transparent = void;
        template <typename A, typename B> bool operator()(const A& a, const B& b) const
        {
            return sameStableString(keyOf(a), keyOf(b));
        }
    };

    bool persist(const Decision& decision, const Entry& entry);
    const Entry& entryFor(const Decision& decision);

    PersistenceController& m_persistence;
    const Clock& m_clock;
    // One entry per stable string. Node-based, so loading many decisions never moves the
    // entries already in it.
    std::unordered_set<Entry, KeyHash, KeyEqual> m_cache;
    bool m_cacheLoaded = false;
};

} // namespace ovra
