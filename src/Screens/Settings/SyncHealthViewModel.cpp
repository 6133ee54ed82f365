#include "SyncHealthViewModel.h"

#include "AccountProvider.h"
#include "Async.h"
#include "AttentionEngine.h"
#include "Clock.h"
#include "Text.h"

#include <QPointer>

namespace ovra {
namespace {

QString caseName(const SyncStatus& status)
{
    switch (status.kind()) {
    case SyncStatus::Kind::ok:
        return QStringLiteral("ok");
    case SyncStatus::Kind::needsReauth:
        return QStringLiteral("needsReauth");
    case SyncStatus::Kind::disabled:
        return QStringLiteral("disabled");
    case SyncStatus::Kind::syncing:
        return QStringLiteral("syncing");
    case SyncStatus::Kind::neverSynced:
        return QStringLiteral("neverSynced");
    case SyncStatus::Kind::error:
        return QStringLiteral("error");
    }
    return {};
}

} // namespace

SyncHealthViewModel::SyncHealthViewModel(AttentionEngine& engine, const Clock& clock,
                                         QObject* parent)
    : QObject(parent), m_engine(engine), m_clock(clock)
{
    connect(this, &SyncHealthViewModel::lastSyncDatesChanged, this,
            &SyncHealthViewModel::refreshLastSyncedText);
    connect(&m_textRefresh, &QTimer::timeout, this, &SyncHealthViewModel::refreshLastSyncedText);
    m_textRefresh.start(kTextRefresh);
    QMetaObject::invokeMethod(
        this,
        [this] { async::spawn(this, refreshStatuses(), QStringLiteral("sync health refresh")); },
        Qt::QueuedConnection);
}

QCoro::Task<> SyncHealthViewModel::syncAll()
{
    setSyncing(true);
    // What each kind showed before, for the kinds the health leaves out.
    const QMap<SignalSource, SyncStatus> before = m_statuses;
    for (SignalSource source : allSignalSources()) {
        const auto status = m_statuses.constFind(source);
        if (status == m_statuses.cend() || status->kind() != SyncStatus::Kind::disabled)
            setStatus(source, SyncStatus::syncing());
    }
    QPointer<SyncHealthViewModel> self(this);
    co_await m_engine.sync();
    if (!self)
        co_return;
    const QMap<SignalSource, SyncStatus> health = co_await m_engine.refreshSourceHealth();
    if (!self)
        co_return;
    applyHealth(health);
    for (SignalSource source : allSignalSources()) {
        if (health.contains(source) || m_statuses.value(source) != SyncStatus::syncing())
            continue;
        // No sync step visits this kind (Gmail): it shows again what it showed before, or
        // nothing when that was the mark of a run still going then.
        const auto earlier = before.constFind(source);
        if (earlier == before.cend() || *earlier == SyncStatus::syncing()) {
            m_statuses.remove(source);
            Q_EMIT syncStatusesChanged();
        } else {
            setStatus(source, *earlier);
        }
    }
    setSyncing(false);
}

QCoro::Task<> SyncHealthViewModel::refreshStatuses()
{
    QPointer<SyncHealthViewModel> self(this);
    const QMap<SignalSource, SyncStatus> health = co_await m_engine.refreshSourceHealth();
    if (self)
        applyHealth(health);
}

void SyncHealthViewModel::applyHealth(const QMap<SignalSource, SyncStatus>& health)
{
    for (auto it = health.cbegin(); it != health.cend(); ++it) {
        setStatus(it.key(), it.value());
        // A kind whose date the engine does not know keeps the one it had.
        if (const std::optional<QDateTime> date = m_engine.lastSyncDate(it.key());
            date && m_lastSyncDates.value(it.key()) != *date) {
            m_lastSyncDates.insert(it.key(), *date);
            Q_EMIT lastSyncDatesChanged();
        }
    }
}

void SyncHealthViewModel::syncNow()
{
    async::spawn(this, syncAll(), QStringLiteral("sync all"));
}

QString SyncHealthViewModel::sourceOf(const QString& providerId) const
{
    return rawValue(signalSource(providerId));
}

QString SyncHealthViewModel::lastSyncedText() const
{
    if (m_lastSyncDates.isEmpty())
        return {};
    QDateTime newest;
    for (const QDateTime& date : m_lastSyncDates) {
        if (!newest.isValid() || date > newest)
            newest = date;
    }
    return QStringLiteral("Last synced ") + text::relativeTime(newest, m_clock.now(), true);
}

void SyncHealthViewModel::refreshLastSyncedText()
{
    QString text = lastSyncedText();
    if (text == m_shownLastSynced)
        return;
    m_shownLastSynced = std::move(text);
    Q_EMIT lastSyncedTextChanged();
}

void SyncHealthViewModel::setStatus(SignalSource source, const SyncStatus& status)
{
    const auto current = m_statuses.constFind(source);
    if (current != m_statuses.cend() && *current == status)
        return;
    m_statuses.insert(source, status);
    Q_EMIT syncStatusesChanged();
}

void SyncHealthViewModel::setSyncing(bool syncing)
{
    if (m_isSyncing == syncing)
        return;
    m_isSyncing = syncing;
    Q_EMIT isSyncingChanged();
}

QVariantMap SyncHealthViewModel::syncStatusesForQml() const
{
    QVariantMap out;
    for (auto it = m_statuses.cbegin(); it != m_statuses.cend(); ++it)
        out.insert(rawValue(it.key()), caseName(it.value()));
    return out;
}

} // namespace ovra
