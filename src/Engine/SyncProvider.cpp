#include "SyncProvider.h"

namespace ovra {

QString healthKeyPrefix(SyncProvider provider)
{
    switch (provider) {
    case SyncProvider::googleCalendar:
        return QStringLiteral("calendar");
    case SyncProvider::slack:
        return QStringLiteral("slack");
    case SyncProvider::notion:
        return QStringLiteral("notion");
    case SyncProvider::linear:
        return QStringLiteral("linear");
    case SyncProvider::microsoft:
        return QStringLiteral("microsoft");
    case SyncProvider::imap:
        return QStringLiteral("imap");
    case SyncProvider::todoist:
        return QStringLiteral("todoist");
    case SyncProvider::tickTick:
        return QStringLiteral("ticktick");
    }
    Q_UNREACHABLE();
}

QString healthKey(SyncProvider provider, const SourceAccount& account)
{
    return healthKeyPrefix(provider) + QLatin1Char(':') + account.id;
}

QString accountLabel(SyncProvider provider, const SourceAccount& account)
{
    switch (provider) {
    case SyncProvider::googleCalendar:
        return account.email.value_or(account.name.value_or(QStringLiteral("Google Account")));
    case SyncProvider::imap:
        return account.email.value_or(account.id);
    case SyncProvider::slack:
    case SyncProvider::notion:
    case SyncProvider::linear:
        return account.name.value_or(account.id);
    case SyncProvider::microsoft:
    case SyncProvider::todoist:
    case SyncProvider::tickTick:
        return account.name.value_or(account.email.value_or(account.id));
    }
    Q_UNREACHABLE();
}

} // namespace ovra
