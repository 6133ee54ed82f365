#pragma once

#include "Signal.h"
#include "SyncStatus.h"

#include <QList>
#include <QString>

namespace ovra {

/// What one account's child of the fan-out delivers; it never fails.
struct AccountSyncResult
{
    QString healthKey;
    /// Empty when the fetch threw.
    QList<Signal> signalList;
    /// The source's status, read after its fetch returned or threw.
    SyncStatus status;
};

} // namespace ovra
