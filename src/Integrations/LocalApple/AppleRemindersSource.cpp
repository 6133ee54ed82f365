#include "AppleRemindersSource.h"

#include "AppleRemindersManager.h"
#include "Clock.h"
#include "Log.h"
#include "SignalSourceError.h"
#include "UserDefaults.h"

#include <QCoro/QCoroTimer>
#include <chrono>
#include <utility>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleRemindersSource");
const QString kSeparator = QStringLiteral(" \u2022 ");

} // namespace

const QString AppleRemindersSource::kCacheKey = QStringLiteral("cachedSignals_appleReminders");

AppleRemindersSource::AppleRemindersSource(AppleRemindersManager& manager, UserDefaults& defaults,
                                           const Clock& clock)
    : m_manager(manager), m_clock(clock), m_cache(defaults, kCacheKey)
{
    if (m_cache.load())
        log::info(kComponent,
                  QStringLiteral("Loaded %1 cached signals").arg(m_cache.signalList.size()));
}

std::shared_ptr<AppleRemindersSource> AppleRemindersSource::create(AppleRemindersManager& manager,
                                                                   UserDefaults& defaults,
                                                                   const Clock& clock)
{
    return std::shared_ptr<AppleRemindersSource>(
        new AppleRemindersSource(manager, defaults, clock));
}

std::shared_ptr<AppleRemindersSource> AppleRemindersSource::create()
{
    return create(AppleRemindersManager::shared(), UserDefaults::standard(), Clock::system());
}

QString AppleRemindersSource::priorityMark(int priority)
{
    if (priority >= 1 && priority <= 4)
        return QStringLiteral("!!!");
    if (priority == 5)
        return QStringLiteral("!!");
    if (priority >= 6 && priority <= 9)
        return QStringLiteral("!");
    return QString();
}

QCoro::Task<QList<Signal>> AppleRemindersSource::fetchSignals()
{
    if (!m_manager.isConnected()) {
        m_syncStatus = SyncStatus::disabled();
        throw SignalSourceError::notConnected();
    }
    if (!m_cache.isFresh(m_clock.now()))
        co_return co_await fetchFromReminders();

    log::info(kComponent,
              QStringLiteral("Returning %1 cached signals (fresh)").arg(m_cache.signalList.size()));
    m_lastSyncDate = m_cache.timestamp;
    m_syncStatus = SyncStatus::ok();
    // The caller gets its answer first; the refresh holds the source until it is done.
    [](std::shared_ptr<AppleRemindersSource> self) -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await self->fetchFromReminders();
    }(shared_from_this());
    // as_const: QCoro moves from a non-const lvalue handed to co_return.
    co_return std::as_const(m_cache.signalList);
}

QCoro::Task<QList<Signal>> AppleRemindersSource::fetchFromReminders()
{
    m_syncStatus = SyncStatus::syncing();
    const QList<LocalReminder> reminders = co_await m_manager.fetchDueReminders();
    const QDateTime now = m_clock.now();
    m_lastSyncDate = now;
    m_syncStatus = SyncStatus::ok();
    QList<Signal> signalList;
    signalList.reserve(reminders.size());
    for (const LocalReminder& reminder : reminders)
        signalList.append(makeSignal(reminder, now));
    m_cache.signalList = signalList;
    m_cache.timestamp = now;
    m_cache.save();
    log::info(kComponent, QStringLiteral("Fetched %1 due reminders").arg(reminders.size()));
    co_return signalList;
}

Signal AppleRemindersSource::makeSignal(const LocalReminder& reminder, const QDateTime& now) const
{
    const QString title = reminder.title.value_or(QStringLiteral("Untitled Reminder"));
    const QString mark = priorityMark(reminder.priority);
    QStringList snippetParts{reminder.calendar.title};
    if (reminder.notes && !reminder.notes->isEmpty())
        snippetParts.append(*reminder.notes);

    Signal signal;
    signal.key = DecisionKey{SignalSource::appleReminders, QStringLiteral("local"),
                             reminder.identifier, std::nullopt};
    signal.source = SignalSource::appleReminders;
    signal.title = mark.isEmpty() ? title : mark + u' ' + title;
    signal.snippet = snippetParts.join(kSeparator);
    signal.timestamp = reminder.due.value_or(now);
    signal.deadlineDate = reminder.due;
    signal.requiresResponse = reminder.due && *reminder.due < now;
    signal.sourceId = reminder.identifier;
    signal.sourceThreadId = reminder.calendar.identifier;
    return signal;
}

} // namespace ovra
