#include "EveningReportViewModel.h"

#include "AIServiceManager.h"
#include "Async.h"
#include "Clock.h"
#include "CompletedTodayText.h"
#include "DecisionLedger.h"
#include "Log.h"
#include "ReflectionCache.h"
#include "SummaryCache.h"
#include "Text.h"

#include <QLocale>
#include <QPointer>
#include <QVariantMap>
#include <algorithm>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("EveningReportViewModel");

} // namespace

EveningReportViewModel::EveningReportViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    loadTodaysItems();
    loadReflection();
}

void EveningReportViewModel::loadTodaysItems()
{
    const Clock& clock = m_services.clock;
    const QList<Decision> decisions = m_services.ledger.decisions(clock.startOfDay(clock.now()));
    QList<CompletedItem> done;
    QList<CompletedItem> ignored;
    for (const Decision& d : decisions) {
        if (d.type == DecisionType::done)
            done.append(CompletedItem::fromDecision(d));
        else if (d.type == DecisionType::ignored)
            ignored.append(CompletedItem::fromDecision(d));
    }
    const auto newestFirst = [](const CompletedItem& a, const CompletedItem& b) {
        return a.completedAt > b.completedAt;
    };
    std::stable_sort(done.begin(), done.end(), newestFirst);
    std::stable_sort(ignored.begin(), ignored.end(), newestFirst);
    m_completedItems = std::move(done);
    Q_EMIT completedItemsChanged();
    m_ignoredItems = std::move(ignored);
}

void EveningReportViewModel::loadReflection()
{
    const qint64 count = m_completedItems.size();
    if (const auto cached = m_services.reflectionCache.reflection(todayKey(), count)) {
        setAIReflection(*cached);
        log::info(kComponent, QStringLiteral("Using cached reflection"));
        return;
    }
    async::spawn(this, generateReflection(), QStringLiteral("evening reflection"));
}

// The reflection is asked within the daily limit but is not one of the day's requests: it
// reads the count and never raises it. A failed request is not remembered, so the next visit
// asks again. An answer that arrives after a sign-out writes nothing: the cache was wiped for
// the next user.
QCoro::Task<> EveningReportViewModel::generateReflection()
{
    const qint64 count = m_completedItems.size();
    if (count == 0) {
        setAIReflection({});
        m_services.reflectionCache.clear();
        co_return;
    }
    if (!m_services.aiAvailable() || m_services.summaryCache.getDailyCount() >=
                                         AIServiceManager::dailyLimit(m_services.defaults)) {
        log::info(kComponent, QStringLiteral("AI not available, using fallback"));
        setAIReflection(fallbackReflection());
        co_return;
    }
    const QString day = todayKey();
    const SessionScope scope = m_services.session();
    setGenerating(true);
    QPointer<EveningReportViewModel> self(this);
    ReflectionCache& cache = m_services.reflectionCache;
    QString text;
    try {
        text = co_await m_services.requestReflection(m_completedItems);
    } catch (const std::exception& e) {
        if (!self || !scope.isActive())
            co_return;
        log::info(kComponent,
                  QStringLiteral("AI generation failed: ") + QString::fromUtf8(e.what()));
        setAIReflection(fallbackReflection());
        setGenerating(false);
        co_return;
    }
    if (!scope.isActive())
        co_return;
    // Written for this day and count whether or not the screen is still shown.
    cache.store(text, count, day);
    log::info(kComponent, QStringLiteral("Cached reflection for %1 items").arg(count));
    if (!self)
        co_return;
    setAIReflection(text);
    setGenerating(false);
}

QString EveningReportViewModel::fallbackReflection() const
{
    const qint64 n = m_completedItems.size();
    if (n == 1)
        return QStringLiteral("You wrapped up one item today \u2014 ") +
               m_completedItems.first().title +
               QStringLiteral(". Sometimes a focused day is exactly what's needed.");
    if (n <= 3)
        return QStringLiteral("You completed ") + QString::number(n) +
               QStringLiteral(" items today. A solid, manageable day.");
    return QStringLiteral("You handled ") + QString::number(n) +
           QStringLiteral(" items today. That's a productive day by any measure.");
}

QVariantList EveningReportViewModel::completedItemRows() const
{
    const QLocale locale;
    const QDateTime now = m_services.clock.now();
    QVariantList rows;
    for (const CompletedItem& item : m_completedItems) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("sourceName"), sourceName(item.source)},
            {QStringLiteral("symbol"), sourceSymbol(item.source)},
            {QStringLiteral("timeText"),
             text::shortTime(m_services.clock.local(item.completedAt).time(), locale)},
            {QStringLiteral("snippet"), item.snippet.value_or(QString())},
            {QStringLiteral("participantsText"), item.participants.join(QStringLiteral(", "))},
            {QStringLiteral("participantsLabel"), item.source == ItemSource::message
                                                      ? QStringLiteral("From")
                                                      : QStringLiteral("Participants")},
            {QStringLiteral("reason"), item.reason},
            {QStringLiteral("receivedText"),
             item.originalTimestamp ? text::relativeTime(*item.originalTimestamp, now, true)
                                    : QString()},
        });
    }
    return rows;
}

QString EveningReportViewModel::countText() const
{
    return completedTodayText(m_completedItems.size());
}

QString EveningReportViewModel::dateText() const
{
    return QLocale().toString(m_services.clock.local(m_services.clock.now()).date(),
                              QStringLiteral("dddd, MMMM d"));
}

QString EveningReportViewModel::todayKey() const
{
    return m_services.clock.today().toString(QStringLiteral("yyyy-MM-dd"));
}

QString EveningReportViewModel::sourceName(ItemSource source)
{
    switch (source) {
    case ItemSource::gmail:
        return QStringLiteral("Email");
    case ItemSource::calendar:
        return QStringLiteral("Calendar");
    case ItemSource::slack:
        return QStringLiteral("Slack");
    case ItemSource::message:
        return QStringLiteral("Messages");
    }
    return {};
}

QString EveningReportViewModel::sourceSymbol(ItemSource source)
{
    switch (source) {
    case ItemSource::gmail:
        return QStringLiteral("envelope");
    case ItemSource::calendar:
        return QStringLiteral("calendar");
    case ItemSource::slack:
        return QStringLiteral("number");
    case ItemSource::message:
        return QStringLiteral("message");
    }
    return {};
}

void EveningReportViewModel::setAIReflection(const QString& text)
{
    if (text == m_aiReflection)
        return;
    m_aiReflection = text;
    Q_EMIT aiReflectionChanged();
}

void EveningReportViewModel::setGenerating(bool generating)
{
    if (generating == m_isGenerating)
        return;
    m_isGenerating = generating;
    Q_EMIT isGeneratingChanged();
}

} // namespace ovra
