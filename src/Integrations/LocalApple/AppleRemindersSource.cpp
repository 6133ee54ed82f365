#include "AppleRemindersSource.h"

#include "AppleRemindersManager.h"
#include "Clock.h"
#include "Log.h"
#include "UserDefaults.h"

#include <utility>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleRemindersSource");
const QString kSeparator = QStringLiteral(" \u2022 ");

} // namespace

const QString AppleRemindersSource::kCacheKey = QStringLiteral("cachedSignals_appleReminders");

AppleRemindersSource::AppleRemindersSource(AppleRemindersManager& manager, UserDefaults& defaults,
                                           const Clock& clock)
    : CachedLocalSource(manager, defaults, clock, kCacheKey, kComponent), m_manager(manager)
{}

std::shared_ptr<AppleRemindersSource> AppleRemindersSource::create(AppleRemindersManager& manager,
                                                                   UserDefaults& defaults,
                                                                   const Clock& clock)
{
    return std::shared_ptr<AppleRemindersSource>(
        new AppleRemindersSource(manager, defaults, clock));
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

QCoro::Task<QList<Signal>> AppleRemindersSource::fetchFresh()
{
    markSyncing();
    const QList<LocalReminder> reminders = co_await m_manager.fetchDueReminders();
    const QDateTime now = clock().now();
    QList<Signal> signalList;
    signalList.reserve(reminders.size());
    for (const LocalReminder& reminder : reminders)
        signalList.append(makeSignal(reminder, now));
    markFetched(signalList, now);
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
