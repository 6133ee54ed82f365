#include "SourceSyncSteps.h"

#include "Async.h"
#include "CancellableFetch.h"
#include "ExceptionText.h"
#include "Log.h"
#include "SourceHealthMap.h"
#include "SourceRegistry.h"

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AttentionEngine");

void say(const QString& text)
{
    log::info(kComponent, text);
}

// Account labels may be addresses; those are personal and shown redacted.
QString shownLabel(const QString& label)
{
    return label.contains(QLatin1Char('@')) ? redact::email(label) : label;
}

struct ProviderTexts
{
    QString noAccounts;
    QString unit;          // after the count in the start line
    QString failurePrefix; // before the account label
    QString completionPrefix;
    QString countUnit; // after the account count in the completion line
};

ProviderTexts texts(SyncProvider provider)
{
    switch (provider) {
    case SyncProvider::googleCalendar:
        return {QStringLiteral("No enabled Google accounts"),
                QStringLiteral(" Google account(s) - Calendar only"),
                QStringLiteral("Calendar sync failed for "),
                QStringLiteral("Google sync complete: "), QStringLiteral(" account(s)")};
    case SyncProvider::slack:
        return {QStringLiteral("No enabled Slack workspaces"),
                QStringLiteral(" Slack workspace(s)"), QStringLiteral("Slack sync failed for "),
                QStringLiteral("Slack sync complete: "), QStringLiteral(" workspace(s)")};
    case SyncProvider::imap:
        return {QStringLiteral("No enabled IMAP accounts"), QStringLiteral(" IMAP account(s)"),
                QStringLiteral("IMAP sync failed for "), QStringLiteral("IMAP sync complete: "),
                QStringLiteral(" account(s)")};
    case SyncProvider::notion:
        return {QStringLiteral("No connected Notion workspaces"),
                QStringLiteral(" Notion workspace(s)"), QStringLiteral("Notion sync failed for "),
                QStringLiteral("Notion sync complete: "), QStringLiteral(" workspace(s)")};
    case SyncProvider::linear:
        return {QStringLiteral("No connected Linear organizations"),
                QStringLiteral(" Linear organization(s)"),
                QStringLiteral("Linear sync failed for "), QStringLiteral("Linear sync complete: "),
                QStringLiteral(" organization(s)")};
    case SyncProvider::microsoft:
        return {QStringLiteral("No connected Microsoft accounts"),
                QStringLiteral(" Microsoft account(s)"),
                QStringLiteral("Microsoft sync failed for "),
                QStringLiteral("Microsoft sync complete: "), QStringLiteral(" account(s)")};
    case SyncProvider::todoist:
        return {QStringLiteral("No connected Todoist accounts"),
                QStringLiteral(" Todoist account(s)"), QStringLiteral("Todoist sync failed for "),
                QStringLiteral("Todoist sync complete: "), QStringLiteral(" account(s)")};
    case SyncProvider::tickTick:
        return {QStringLiteral("No connected TickTick accounts"),
                QStringLiteral(" TickTick account(s)"), QStringLiteral("TickTick sync failed for "),
                QStringLiteral("TickTick sync complete: "), QStringLiteral(" account(s)")};
    }
    Q_UNREACHABLE();
}

struct LocalTexts
{
    QString healthKey;
    QString name; // "Apple Reminders", ...
};

LocalTexts localTexts(LocalSourceKind kind)
{
    switch (kind) {
    case LocalSourceKind::messages:
        return {QStringLiteral("messages"), QStringLiteral("Messages")};
    case LocalSourceKind::appleReminders:
        return {QStringLiteral("appleReminders"), QStringLiteral("Apple Reminders")};
    case LocalSourceKind::appleCalendar:
        return {QStringLiteral("appleCalendar"), QStringLiteral("Apple Calendar")};
    case LocalSourceKind::appleMail:
        return {QStringLiteral("appleMail"), QStringLiteral("Apple Mail")};
    }
    Q_UNREACHABLE();
}

void listSlackWorkspaces(const QList<SourceAccount>& workspaces)
{
    say(QStringLiteral("All Slack workspaces: %1").arg(workspaces.size()));
    for (const SourceAccount& workspace : workspaces) {
        say(QStringLiteral("  - %1: enabled=%2, status=%3")
                .arg(workspace.name.value_or(workspace.id),
                     workspace.isEnabled ? QStringLiteral("true") : QStringLiteral("false"),
                     workspace.status));
    }
}

} // namespace

SourceSyncSteps::SourceSyncSteps(SourceRegistry& registry, SourceHealthMap& health)
    : m_registry(registry), m_health(health)
{}

bool SourceSyncSteps::isConcurrent(SyncProvider provider)
{
    return provider == SyncProvider::googleCalendar || provider == SyncProvider::slack ||
           provider == SyncProvider::imap;
}

std::size_t SourceSyncSteps::concurrencyLimit(SyncProvider provider)
{
    // Google answers a burst of calendar requests from one client with rate limits.
    return provider == SyncProvider::googleCalendar ? 3 : 0;
}

QList<SourceSyncSteps::Source> SourceSyncSteps::makeSources(SyncProvider provider) const
{
    const std::shared_ptr<AccountSourceFactory> factory = m_registry.accountFactory(provider);
    if (!factory)
        return {};
    // The fanned-out providers sync their enabled accounts; the task services every connected one.
    const QList<SourceAccount> accounts = isConcurrent(provider)
                                              ? m_registry.enabledAccounts(provider)
                                              : m_registry.accounts(provider);
    QList<Source> sources;
    for (const SourceAccount& account : accounts) {
        if (auto source = factory->makeSource(account))
            sources.append(
                {std::move(source), healthKey(provider, account), accountLabel(provider, account)});
    }
    return sources;
}

QCoro::Task<std::optional<QList<Signal>>> SourceSyncSteps::syncProvider(SyncProvider provider,
                                                                        CancelToken token)
{
    if (const std::shared_ptr<AccountSourceFactory> factory = m_registry.accountFactory(provider))
        co_await factory->ready();
    if (provider == SyncProvider::slack)
        listSlackWorkspaces(m_registry.accounts(provider));
    QList<Source> sources = makeSources(provider);
    const ProviderTexts text = texts(provider);
    if (sources.isEmpty()) {
        say(text.noAccounts);
        co_return QList<Signal>{};
    }
    say(QStringLiteral("Syncing %1%2").arg(sources.size()).arg(text.unit));
    const qsizetype sourceCount = sources.size();
    std::optional<QList<Signal>> gathered;
    if (isConcurrent(provider))
        gathered = co_await fanOut(provider, std::move(sources), token);
    else
        gathered = co_await oneByOne(provider, std::move(sources), token);
    if (!gathered)
        co_return std::nullopt;
    const QString signalWord = provider == SyncProvider::googleCalendar
                                   ? QStringLiteral(" calendar signals from ")
                                   : QStringLiteral(" signals from ");
    say(text.completionPrefix + QString::number(gathered->size()) + signalWord +
        QString::number(sourceCount) + text.countUnit);
    if (provider == SyncProvider::notion) {
        say(QStringLiteral("sourceHealth keys: [%1]")
                .arg(m_health.statuses().keys().join(QStringLiteral(", "))));
    }
    co_return std::move(gathered);
}

QCoro::Task<std::optional<QList<Signal>>>
SourceSyncSteps::fanOut(SyncProvider provider, QList<Source> sources, CancelToken token)
{
    const QString failurePrefix = texts(provider).failurePrefix;
    std::vector<async::Job<AccountSyncResult>> jobs;
    for (const Source& entry : sources) {
        jobs.push_back([entry, token, failurePrefix]() -> QCoro::Task<AccountSyncResult> {
            AccountSyncResult result{entry.healthKey, {}, {}};
            try {
                std::optional<QList<Signal>> fetched =
                    co_await fetchUnlessCancelled(entry.source, token);
                if (fetched)
                    result.signalList = std::move(*fetched);
                result.status = entry.source->syncStatus();
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                say(failurePrefix + shownLabel(entry.label) + QStringLiteral(": ") +
                    exceptionText(error));
                result.status = statusAfterFailure(*entry.source, error);
            }
            co_return std::move(result);
        });
    }
    std::vector<async::Outcome<AccountSyncResult>> outcomes =
        co_await async::fanOut(std::move(jobs), concurrencyLimit(provider));
    // A cancelled sync records nothing: its results belong to a run that no longer counts.
    if (token.isCancelled())
        co_return std::nullopt;
    std::vector<QList<Signal>> parts;
    parts.reserve(outcomes.size());
    for (async::Outcome<AccountSyncResult>& outcome : outcomes) {
        parts.push_back(std::move(outcome.value->signalList));
        m_health.setStatus(outcome.value->healthKey, outcome.value->status);
    }
    co_return Signal::joined(std::move(parts));
}

QCoro::Task<std::optional<QList<Signal>>>
SourceSyncSteps::oneByOne(SyncProvider provider, QList<Source> sources, CancelToken token)
{
    const ProviderTexts text = texts(provider);
    std::vector<QList<Signal>> parts;
    parts.reserve(size_t(sources.size()));
    for (const Source& entry : std::as_const(sources)) {
        std::optional<QList<Signal>> fetched;
        try {
            fetched = co_await fetchUnlessCancelled(entry.source, token);
            if (!fetched)
                co_return std::nullopt;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            say(text.failurePrefix + shownLabel(entry.label) + QStringLiteral(": ") +
                exceptionText(error));
            m_health.setStatus(entry.healthKey, statusAfterFailure(*entry.source, error));
            continue;
        }
        parts.push_back(std::move(*fetched));
        const SyncStatus status = entry.source->syncStatus();
        m_health.setStatus(entry.healthKey, status);
        if (const std::optional<QDateTime> last = entry.source->lastSyncDate())
            m_health.setLastSync(provider, entry.healthKey, *last);
        if (provider == SyncProvider::notion)
            say(QStringLiteral("Set sourceHealth[%1] = %2")
                    .arg(entry.healthKey, status.debugText()));
    }
    co_return Signal::joined(std::move(parts));
}

QCoro::Task<std::optional<QList<Signal>>> SourceSyncSteps::syncLocal(LocalSourceKind kind,
                                                                     CancelToken token)
{
    const LocalTexts text = localTexts(kind);
    const std::shared_ptr<LocalSourceFactory> factory = m_registry.localFactory(kind);
    // Awaited apart: g++ 12 does not short-circuit around a co_await.
    bool connected = false;
    if (factory)
        connected = co_await factory->isConnected();
    if (!connected) {
        say(text.name + QStringLiteral(" not connected"));
        co_return QList<Signal>{};
    }
    say(QStringLiteral("Syncing ") + text.name);
    std::shared_ptr<SignalSourceProtocol> source = factory->source();
    try {
        std::optional<QList<Signal>> fetched = co_await fetchUnlessCancelled(source, token);
        if (!fetched)
            co_return std::nullopt;
        m_health.setStatus(text.healthKey, source->syncStatus());
        say(QStringLiteral("%1 sync complete: %2 signals").arg(text.name).arg(fetched->size()));
        co_return std::move(fetched);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        say(text.name + QStringLiteral(" sync failed: ") + exceptionText(error));
        m_health.setStatus(text.healthKey, SyncStatus::error(errorDescription(error)));
    }
    co_return QList<Signal>{};
}

QCoro::Task<bool> SourceSyncSteps::messagesConnected()
{
    const std::shared_ptr<LocalSourceFactory> factory =
        m_registry.localFactory(LocalSourceKind::messages);
    if (!factory)
        co_return false;
    co_return co_await factory->isConnected();
}

QCoro::Task<std::optional<QList<Signal>>> SourceSyncSteps::syncMessages(CancelToken token)
{
    const std::shared_ptr<LocalSourceFactory> factory =
        m_registry.localFactory(LocalSourceKind::messages);
    if (!factory)
        co_return QList<Signal>{};
    std::shared_ptr<SignalSourceProtocol> source = factory->source();
    const QString key = localTexts(LocalSourceKind::messages).healthKey;
    try {
        std::optional<QList<Signal>> fetched = co_await fetchUnlessCancelled(source, token);
        if (!fetched)
            co_return std::nullopt;
        m_health.setStatus(key, source->syncStatus());
        co_return std::move(fetched);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        say(QStringLiteral("Messages sync failed: ") + exceptionText(error));
        m_health.setStatus(key, SyncStatus::error(errorDescription(error)));
    }
    co_return QList<Signal>{};
}

} // namespace ovra
