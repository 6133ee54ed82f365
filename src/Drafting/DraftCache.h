#pragma once

#include "CachedDraft.h"

#include <QHash>
#include <optional>

namespace ovra {

class Clock;
class UserDefaults;

/// Per item (by its key's stable string) the composer's fields after the last AI generation,
/// kept across launches in the settings store until the item's draft is saved to Gmail. The
/// whole map is written at each change. GUI thread only.
class DraftCache
{
public:
    static inline const QString kCacheKey = QStringLiteral("com.ovra.draftCache");

    /// Reads nothing yet: the stored map is read at the first use.
    DraftCache(UserDefaults& defaults, const Clock& clock);
    std::optional<CachedDraft> cachedDraft(const QString& itemKey) const;
    /// Stores `draft` under `itemKey`, replacing an earlier one, and writes the map.
    void insert(const QString& itemKey, const CachedDraft& draft);
    /// Drops the entry of `itemKey` and writes the map.
    void remove(const QString& itemKey);
    /// Forgets every draft, in memory and stored (sign-out).
    void clear();

private:
    /// The map, read from the store at the first call.
    QHash<QString, CachedDraft>& entries() const;
    QHash<QString, CachedDraft> load() const;
    void persist();

    UserDefaults& m_defaults;
    const Clock& m_clock;
    // Empty until the first use; most launches never open the composer.
    mutable std::optional<QHash<QString, CachedDraft>> m_cache;
};

} // namespace ovra
