#include "SourceHealthSummary.h"

#include "Log.h"
#include "SourceHealthMap.h"
#include "SourceRegistry.h"
#include "SourceSyncSteps.h"

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AttentionEngine");

std::optional<SyncProvider> accountProvider(SignalSource source)
{
    switch (source) {
    case SignalSource::calendar:
        return SyncProvider::googleCalendar;
    case SignalSource::slack:
        return SyncProvider::slack;
    case SignalSource::notion:
        return SyncProvider::notion;
    case SignalSource::linear:
        return SyncProvider::linear;
    case SignalSource::outlook:
    case SignalSource::teams:
        return SyncProvider::microsoft;
    case SignalSource::imap:
        return SyncProvider::imap;
    case SignalSource::todoist:
        return SyncProvider::todoist;
    case SignalSource::ticktick:
        return SyncProvider::tickTick;
    default:
        return std::nullopt;
    }
}

std::optional<LocalSourceKind> localKind(SignalSource source)
{
    switch (source) {
    case SignalSource::message:
        return LocalSourceKind::messages;
    case SignalSource::appleReminders:
        return LocalSourceKind::appleReminders;
    case SignalSource::appleCalendar:
        return LocalSourceKind::appleCalendar;
    case SignalSource::appleMail:
        return LocalSourceKind::appleMail;
    default:
        return std::nullopt;
    }
}

// The order the summary is built in; it fixes when the log lines appear.
const QList<SignalSource> kSummarised = {
    SignalSource::calendar,      SignalSource::slack,   SignalSource::message,
    SignalSource::notion,        SignalSource::linear,  SignalSource::outlook,
    SignalSource::teams,         SignalSource::imap,    SignalSource::appleReminders,
    SignalSource::appleCalendar, SignalSource::todoist, SignalSource::appleMail,
    SignalSource::ticktick,
};

} // namespace

SourceHealthSummary::SourceHealthSummary(SourceRegistry& registry, const SourceHealthMap& health)
    : m_registry(registry), m_health(health)
{}

QCoro::Task<QMap<SignalSource, SyncStatus>> SourceHealthSummary::refreshSourceHealth()
{
    QMap<SignalSource, SyncStatus> result;
    for (SignalSource source : kSummarised) {
        if (accountProvider(source))
            result.insert(source, accountsStatus(source));
        else
            result.insert(source, co_await localStatus(source));
    }
    co_return std::move(result);
}

SyncStatus SourceHealthSummary::accountsStatus(SignalSource source) const
{
    const SyncProvider provider = *accountProvider(source);
    const QList<SourceAccount> accounts = SourceSyncSteps::isConcurrent(provider)
                                              ? m_registry.enabledAccounts(provider)
                                              : m_registry.accounts(provider);
    if (accounts.isEmpty())
        return SyncStatus::disabled();
    const bool logged = source == SignalSource::notion;
    std::optional<SyncStatus> aggregate;
    for (const SourceAccount& account : accounts) {
        const QString key = healthKey(provider, account);
        const SyncStatus status = m_health.status(key).value_or(SyncStatus::neverSynced());
        if (logged) {
            log::info(kComponent, QStringLiteral("Notion health check - key=%1, status=%2")
                                      .arg(key, status.debugText()));
        }
        if (!aggregate && status.kind() != SyncStatus::Kind::ok)
            aggregate = status;
    }
    const SyncStatus status = aggregate.value_or(SyncStatus::ok());
    if (logged)
        log::info(kComponent, QStringLiteral("Notion final health: ") + status.description());
    return status;
}

QCoro::Task<SyncStatus> SourceHealthSummary::localStatus(SignalSource source)
{
    const LocalSourceKind kind = *localKind(source);
    const std::shared_ptr<LocalSourceFactory> factory = m_registry.localFactory(kind);
    if (!factory)
        co_return SyncStatus::disabled();
    if (!co_await factory->isConnected())
        co_return SyncStatus::disabled();
    switch (kind) {
    case LocalSourceKind::messages:
        co_return factory->source()->syncStatus();
    case LocalSourceKind::appleReminders:
    case LocalSourceKind::appleCalendar: {
        const QString key = rawValue(source);
        if (const std::optional<SyncStatus> status = m_health.status(key))
            co_return *status;
        co_return factory->lastSyncDate() ? SyncStatus::ok() : SyncStatus::neverSynced();
    }
    case LocalSourceKind::appleMail:
        co_return m_health.status(rawValue(source)).value_or(SyncStatus::neverSynced());
    }
    Q_UNREACHABLE();
}

std::optional<QDateTime> SourceHealthSummary::lastSyncDate(SignalSource source) const
{
    if (const std::optional<LocalSourceKind> kind = localKind(source)) {
        const std::shared_ptr<LocalSourceFactory> factory = m_registry.localFactory(*kind);
        return factory ? factory->lastSyncDate() : std::nullopt;
    }
    const std::optional<SyncProvider> provider = accountProvider(source);
    if (!provider)
        return std::nullopt;
    if (!SourceSyncSteps::isConcurrent(*provider))
        return m_health.latestSync(*provider);
    // Disabled accounts count here too: their last sync still happened.
    std::optional<QDateTime> latest;
    for (const SourceAccount& account : m_registry.accounts(*provider)) {
        if (account.lastSyncAt && (!latest || *account.lastSyncAt > *latest))
            latest = account.lastSyncAt;
    }
    return latest;
}

} // namespace ovra
