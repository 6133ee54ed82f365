#pragma once

#include "SourceAccount.h"

#include <QString>

namespace ovra {

/// The integrations whose accounts the engine syncs one source per account.
enum class SyncProvider
{
    googleCalendar,
    slack,
    notion,
    linear,
    microsoft,
    imap,
    todoist,
    tickTick,
};

/// The prefix of the provider's health keys ("calendar", "slack", ..., "microsoft").
QString healthKeyPrefix(SyncProvider provider);
/// "<prefix>:<account id>".
QString healthKey(SyncProvider provider, const SourceAccount& account);
/// How failure lines name an account of the provider.
QString accountLabel(SyncProvider provider, const SourceAccount& account);

} // namespace ovra
