#pragma once

#include "UnifiedItem.h"

#include <QList>

namespace ovra {

class Clock;
class PersistenceController;

/// Reads the older item rows of the store (CachedItem) for the history search.
class ItemRepository
{
public:
    ItemRepository(PersistenceController& persistence, const Clock& clock);

    /// Every cached item, newest first. A failed read gives an empty list.
    QList<UnifiedItem> fetchAllItems() const;

private:
    PersistenceController& m_persistence;
    const Clock& m_clock;
};

} // namespace ovra
