#include "TodayViewModel.h"

#include "Clock.h"
#include "CompletionConfirmation.h"
#include "FocusItemListModel.h"
#include "ItemSummarizer.h"
#include "Log.h"
#include "MessageLinkOpener.h"
#include "NoteInputViewModel.h"
#include "NotificationCenter.h"
#include "TaskCompleter.h"
#include "TodayAI.h"
#include "TodayEngine.h"
#include "TodayStreakSource.h"
#include "UserSession.h"

#include <QLocale>
#include <QPointer>
#include <exception>
#include <vector>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("TodayViewModel");

QString summaryKey(const FocusItem& item)
{
    return item.id + QLatin1Char('@') + QString::number(item.signal.timestamp.toMSecsSinceEpoch());
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

TodayViewModel::TodayViewModel(TodayEngine& engine, TodayAI& ai, TodayStreakSource& streak,
                               const ItemSummarizer& summarizer, NotificationCenter& center,
                               const Clock& clock, const UserSession& session, QObject* parent)
    : QObject(parent), m_engine(engine), m_ai(ai), m_streak(streak), m_clock(clock),
      m_session(session), m_briefGenerator(clock),
      m_model(new FocusItemListModel(
          summarizer, [this](const FocusItem& item) { return aiSummary(item); },
          [this](const FocusItem& item) { return aiSummaryStatus(item); }, this)),
      m_notion(new CompletionConfirmation(SignalSource::notion, QStringLiteral("Notion"), this)),
      m_reminders(new CompletionConfirmation(SignalSource::appleReminders,
                                             QStringLiteral("Reminders"), this)),
      m_todoist(new CompletionConfirmation(SignalSource::todoist, QStringLiteral("Todoist"), this)),
      m_linkOpener(new UrlOpener(this))
{
    connect(&center, &NotificationCenter::posted, this,
            [this](const QString& name) { onPosted(name); });
    m_isAIAvailable = checkAIAvailable();

    m_streakTimer.setSingleShot(true);
    m_streakTimer.setInterval(kStreakDebounce);
    connect(&m_streakTimer, &QTimer::timeout, this, [this] {
        const int count = m_streak.currentStreak();
        if (count == m_streakCount)
            return;
        m_streakCount = count;
        Q_EMIT streakCountChanged();
    });
    m_streakCount = m_streak.currentStreak();

    m_dayTimer.setSingleShot(true);
    connect(&m_dayTimer, &QTimer::timeout, this, [this] { onDayChanged(); });
    m_dateText = QLocale().toString(m_clock.today(), QStringLiteral("dddd, MMMM d"));
    scheduleDayChange();
}

TodayViewModel::~TodayViewModel()
{
    // Loads waiting to join ours end now instead of at their time limit.
    m_loadDone.fulfill(false);
}

void TodayViewModel::setTaskCompleter(SignalSource source, TaskCompleter* completer)
{
    if (!confirmation(source))
        return;
    if (completer)
        m_completers.insert(source, completer);
    else
        m_completers.remove(source);
}

CompletionConfirmation* TodayViewModel::confirmation(SignalSource source) const
{
    switch (source) {
    case SignalSource::notion:
        return m_notion;
    case SignalSource::appleReminders:
        return m_reminders;
    case SignalSource::todoist:
        return m_todoist;
    default:
        return nullptr;
    }
}

const QList<FocusItem>& TodayViewModel::focusItems() const
{
    return m_model->items();
}

QStringList TodayViewModel::snoozePresets() const
{
    QStringList names;
    for (SnoozePreset preset : allSnoozePresets())
        names.append(rawValue(preset));
    return names;
}

// Loading

void TodayViewModel::setGoogleLink(GoogleLink link)
{
    m_google = std::move(link);
    if (m_google.isConnected)
        setGoogleConnected(m_google.isConnected());
}

QCoro::Task<> TodayViewModel::load()
{
    if (m_google.isConnected)
        setGoogleConnected(m_google.isConnected());
    log::info(kComponent, QStringLiteral("load() - isConnected: ") + boolText(m_isGoogleConnected));
    co_await runLoad(false);
}

QCoro::Task<> TodayViewModel::syncAndLoad()
{
    log::info(kComponent, QStringLiteral("syncAndLoad called - using AttentionEngine"));
    co_await runLoad(true);
}

void TodayViewModel::appear()
{
    async::spawn(this, load(), QStringLiteral("Today load"));
}

void TodayViewModel::refresh()
{
    async::spawn(this, syncAndLoad(), QStringLiteral("Today refresh"));
}

QCoro::Task<> TodayViewModel::runLoad(bool fromRefresh)
{
    if (m_syncRunning) {
        // One sync at a time: a second load (start-up and the screen's own, or a refresh
        // press) waits for the running one rather than cancelling it and syncing again.
        const async::OneShot<bool> running = m_loadDone;
        co_await running.wait(kJoinLimit);
        co_return;
    }
    QPointer<TodayViewModel> self(this);
    async::OneShot<bool> done;
    m_loadDone = done;
    showCachedItems();
    m_syncRunning = true;
    setLoading(true);
    const QList<FocusItem> fresh = co_await m_engine.sync();
    if (!self)
        co_return;
    m_syncRunning = false;
    publishItems(fresh);
    showRuleBrief(fresh);
    setLoading(false);
    log::info(kComponent,
              (fromRefresh ? QStringLiteral("Generated %1 focus items via AttentionEngine")
                           : QStringLiteral("Got %1 fresh focus items from AttentionEngine"))
                  .arg(fresh.size()));
    // Decisions made elsewhere since the last count show up with the new list.
    requestStreakRefresh();

    QCoro::Task<> brief = generateMorningBrief();
    QCoro::Task<> summaries = generateAISummaries();
    co_await brief;
    co_await summaries;
    done.fulfill(true);
}

void TodayViewModel::showCachedItems()
{
    const QList<FocusItem> cached = m_engine.cachedFocusItems();
    if (cached.isEmpty())
        return;
    publishItems(cached);
    showRuleBrief(cached);
    log::info(kComponent, QStringLiteral("Showing %1 cached items instantly").arg(cached.size()));
}

void TodayViewModel::publishItems(const QList<FocusItem>& items)
{
    m_model->setItems(items);
    Q_EMIT focusItemsChanged();
}

bool TodayViewModel::checkAIAvailable() const
{
    return m_ai.isEnabled() && m_ai.hasAPIKey() && m_ai.isUnderDailyLimit();
}

QCoro::Task<> TodayViewModel::generateMorningBrief()
{
    if (!checkAIAvailable()) {
        log::info(kComponent, QStringLiteral("AI not available for morning brief"));
        co_return;
    }
    const QList<FocusItem> items = focusItems();
    if (items.isEmpty())
        co_return;
    if (const auto cached = m_ai.cachedBrief(items.size())) {
        setMorningBriefText(*cached);
        log::info(kComponent, QStringLiteral("Using cached morning brief"));
        co_return;
    }
    const SessionScope scope = m_session.current();
    QPointer<TodayViewModel> self(this);
    setBriefRunning(true);
    std::optional<QString> text;
    QString failure;
    try {
        text = co_await m_ai.generateBrief(items);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // The brief store is the next user's once this one has left.
    if (!scope.isActive()) {
        setBriefRunning(false);
        co_return;
    }
    if (text) {
        setMorningBriefText(*text);
        m_ai.saveBrief(*text, focusItems().size());
        log::info(kComponent, QStringLiteral("Generated AI morning brief: ") + redact::text(*text));
    } else {
        log::info(kComponent, QStringLiteral("Failed to generate AI morning brief: ") + failure);
    }
    setBriefRunning(false);
}

QCoro::Task<> TodayViewModel::generateAISummaries()
{
    setAIAvailable(checkAIAvailable());
    const QList<FocusItem> items = focusItems();
    if (items.isEmpty()) {
        log::info(kComponent, QStringLiteral("No focus items to summarize"));
        co_return;
    }
    m_retryTickets.clear();

    QList<FocusItem> missing;
    for (const FocusItem& item : items) {
        const QString key = summaryKey(item);
        if (m_aiSummaries.contains(key))
            continue;
        if (const auto cached = m_ai.cachedSummary(item.signal)) {
            m_aiSummaries.insert(key, *cached);
            setSummaryStatus(item, AISummaryStatus::completed());
            log::info(kComponent, QStringLiteral("Loaded cached summary for ") +
                                      redact::text(item.signal.title));
        } else {
            missing.append(item);
        }
    }
    if (missing.isEmpty()) {
        log::info(kComponent, QStringLiteral("All items have cached AI summaries"));
        co_return;
    }
    if (!m_isAIAvailable) {
        log::info(kComponent, QStringLiteral("AI not available for new summaries (configured: ") +
                                  boolText(m_ai.hasAPIKey()) + QStringLiteral(", enabled: ") +
                                  boolText(m_ai.isEnabled()) + QLatin1Char(')'));
        co_return;
    }
    log::info(
        kComponent,
        QStringLiteral("Generating AI summaries for %1 items in parallel...").arg(missing.size()));
    for (const FocusItem& item : missing)
        setSummaryStatus(item, AISummaryStatus::pending());
    std::vector<QCoro::Task<>> children;
    children.reserve(missing.size());
    for (const FocusItem& item : missing)
        children.push_back(summarizeItem(item, 0));
    for (QCoro::Task<>& child : children)
        co_await child;
}

QCoro::Task<> TodayViewModel::summarizeItem(FocusItem item, quint64 ticket)
{
    const QString key = summaryKey(item);
    const SessionScope scope = m_session.current();
    QPointer<TodayViewModel> self(this);
    setSummaryStatus(item, AISummaryStatus::loading());
    auto onPartial = [self, scope, item, ticket](const QString& text) {
        if (!self || !scope.isActive() ||
            (ticket != 0 && self->m_retryTickets.value(summaryKey(item)) != ticket))
            return;
        // A report that comes after the result does not turn it back into loading.
        const AISummaryStatus::Kind now = self->aiSummaryStatus(item).kind;
        if (now == AISummaryStatus::Kind::completed || now == AISummaryStatus::Kind::failed)
            return;
        self->setSummaryStatus(item, AISummaryStatus::loading(text));
    };
    const std::optional<AISummaryResult> result = co_await m_ai.summarize(item.signal, onPartial);
    if (!self || !scope.isActive() || (ticket != 0 && m_retryTickets.value(key) != ticket))
        co_return;
    if (result) {
        m_aiSummaries.insert(key, *result);
        setSummaryStatus(item, AISummaryStatus::completed());
        log::info(kComponent,
                  QStringLiteral("Got AI summary for ") + redact::text(item.signal.title));
    } else {
        setSummaryStatus(item, AISummaryStatus::failed());
        log::info(kComponent, QStringLiteral("Failed to get AI summary for ") +
                                  redact::text(item.signal.title));
    }
}

void TodayViewModel::retrySummary(const QString& id)
{
    const std::optional<FocusItem> item = m_model->item(id);
    if (!item)
        return;
    setSummaryStatus(*item, AISummaryStatus::pending());
    const quint64 ticket = ++m_lastTicket;
    m_retryTickets.insert(summaryKey(*item), ticket);
    async::spawn(this, summarizeItem(*item, ticket), QStringLiteral("Today summary retry"));
}

std::optional<AISummaryResult> TodayViewModel::aiSummary(const FocusItem& item) const
{
    const auto found = m_aiSummaries.constFind(summaryKey(item));
    if (found == m_aiSummaries.constEnd())
        return std::nullopt;
    return *found;
}

AISummaryStatus TodayViewModel::aiSummaryStatus(const FocusItem& item) const
{
    return m_aiSummaryStatuses.value(summaryKey(item), AISummaryStatus::pending());
}

void TodayViewModel::setSummaryStatus(const FocusItem& item, const AISummaryStatus& status)
{
    m_aiSummaryStatuses.insert(summaryKey(item), status);
    m_model->refreshAI(item.id);
}

// Selection and actions

void TodayViewModel::selectItem(const QString& id)
{
    setSelectedItemId(id == m_selectedItemId ? QString() : id);
}

void TodayViewModel::requestDone(const QString& id)
{
    const std::optional<FocusItem> item = m_model->item(id);
    if (!item)
        return;
    m_model->setHidden(id, true);
    // A sign-out during the fade: the ledger is the next user's by then.
    QTimer::singleShot(kFadeDelay, this, [this, item = *item, scope = m_session.current()] {
        if (scope.isActive())
            markDone(item);
    });
}

void TodayViewModel::requestIgnore(const QString& id)
{
    const std::optional<FocusItem> item = m_model->item(id);
    if (!item)
        return;
    m_model->setHidden(id, true);
    QTimer::singleShot(kFadeDelay, this, [this, item = *item, scope = m_session.current()] {
        if (scope.isActive())
            ignore(item);
    });
}

void TodayViewModel::requestSnooze(const QString& id, const QString& preset)
{
    const std::optional<FocusItem> item = m_model->item(id);
    const std::optional<SnoozePreset> choice = snoozePresetFromRawValue(preset);
    if (item && choice)
        snooze(*item, *choice);
}

void TodayViewModel::markDone(const FocusItem& item)
{
    CompletionConfirmation* question = confirmation(item.signal.source);
    if (!question || !m_completers.contains(item.signal.source)) {
        m_engine.markDone(item.signal);
        removeItem(item);
        return;
    }
    if (question->state() == CompletionConfirmation::State::completing) {
        // The service is busy with the item asked about before: this one stays listed.
        m_model->setHidden(item.id, false);
        return;
    }
    if (question->pendingItem() && question->pendingItem()->id != item.id)
        m_model->setHidden(question->pendingItem()->id, false);
    question->ask(item);
}

void TodayViewModel::ignore(const FocusItem& item)
{
    m_engine.ignore(item.signal);
    removeItem(item);
}

void TodayViewModel::snooze(const FocusItem& item, SnoozePreset preset)
{
    m_engine.snooze(item.signal, snoozeDate(preset, m_clock));
    removeItem(item);
}

void TodayViewModel::removeItem(const FocusItem& item)
{
    m_model->removeItem(item.id);
    setSelectedItemId({});
    Q_EMIT focusItemsChanged();
    // The rules' brief counts what is listed; an AI brief is kept until the next load.
    if (m_briefByRules)
        showRuleBrief(focusItems());
    requestStreakRefresh();
}

void TodayViewModel::confirmComplete(const QString& source)
{
    const std::optional<SignalSource> kind = signalSourceFromRawValue(source);
    CompletionConfirmation* question = kind ? confirmation(*kind) : nullptr;
    if (!question || !question->pendingItem() || question->isLoading())
        return;
    TaskCompleter* completer = m_completers.value(*kind);
    if (!completer)
        return;
    question->setState(CompletionConfirmation::State::completing);
    async::spawn(this, completeInService(question, completer, *question->pendingItem()),
                 QStringLiteral("Today task completion"));
}

QCoro::Task<> TodayViewModel::completeInService(CompletionConfirmation* question,
                                                TaskCompleter* completer, FocusItem item)
{
    const SessionScope scope = m_session.current();
    QPointer<TodayViewModel> self(this);
    const bool completed = co_await completer->completeTask(item.signal);
    // The ledger is the next user's once this one has left.
    if (!self || !scope.isActive())
        co_return;
    const QString service = question->source();
    if (!completed) {
        // The user decides what happens next: mark it done here only, try again, or cancel.
        log::info(kComponent, QStringLiteral("Failed to mark %1 task complete").arg(service));
        question->setState(CompletionConfirmation::State::failed);
        co_return;
    }
    log::info(kComponent, QStringLiteral("Marked %1 task complete: ").arg(service) +
                              redact::text(item.signal.title));
    m_engine.markDone(item.signal);
    removeItem(item);
    question->clear();
}

void TodayViewModel::skipComplete(const QString& source)
{
    const std::optional<SignalSource> kind = signalSourceFromRawValue(source);
    CompletionConfirmation* question = kind ? confirmation(*kind) : nullptr;
    if (!question || !question->pendingItem() || question->isLoading())
        return;
    const FocusItem item = *question->pendingItem();
    m_engine.markDone(item.signal);
    removeItem(item);
    question->clear();
}

void TodayViewModel::cancelComplete(const QString& source)
{
    const std::optional<SignalSource> kind = signalSourceFromRawValue(source);
    CompletionConfirmation* question = kind ? confirmation(*kind) : nullptr;
    if (!question || question->isLoading())
        return;
    // Nothing was decided: the row that faded out at the click comes back.
    if (question->pendingItem())
        m_model->setHidden(question->pendingItem()->id, false);
    question->clear();
}

// Google connection, streak and day

void TodayViewModel::onPosted(const QString& name)
{
    if (name == QLatin1String("googleAuthDidConnect")) {
        log::info(kComponent, QStringLiteral("Received googleAuthDidConnect notification"));
        setGoogleConnected(true);
        async::spawn(this, syncAndLoad(), QStringLiteral("Today load"));
    } else if (name == QLatin1String("googleAuthDidDisconnect")) {
        log::info(kComponent, QStringLiteral("Received googleAuthDidDisconnect notification"));
        setGoogleConnected(false);
        // The disconnected account's items must not come back with the next load.
        if (m_google.clearData)
            m_google.clearData();
        async::spawn(this, load(), QStringLiteral("Today load"));
    }
}

void TodayViewModel::requestStreakRefresh()
{
    m_streakTimer.start();
}

void TodayViewModel::scheduleDayChange()
{
    const QDateTime now = m_clock.now();
    const QDateTime midnight = m_clock.startOfDay(m_clock.addDays(now, 1));
    m_dayTimer.start(std::max<qint64>(now.msecsTo(midnight), 1000));
}

void TodayViewModel::onDayChanged()
{
    const QString text = QLocale().toString(m_clock.today(), QStringLiteral("dddd, MMMM d"));
    if (text != m_dateText) {
        m_dateText = text;
        Q_EMIT dateTextChanged();
    }
    requestStreakRefresh();
    scheduleDayChange();
}

// Setters

void TodayViewModel::showRuleBrief(const QList<FocusItem>& items)
{
    setMorningBriefText(m_briefGenerator.generate(items, m_clock.now()));
    m_briefByRules = true;
}

void TodayViewModel::setMorningBriefText(const QString& text)
{
    m_briefByRules = false;
    if (text == m_morningBriefText)
        return;
    m_morningBriefText = text;
    Q_EMIT morningBriefTextChanged();
}

void TodayViewModel::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void TodayViewModel::setBriefRunning(bool running)
{
    const bool before = isLoadingBrief();
    m_briefRuns += running ? 1 : -1;
    if (before != isLoadingBrief())
        Q_EMIT isLoadingBriefChanged();
}

void TodayViewModel::setGoogleConnected(bool connected)
{
    if (connected == m_isGoogleConnected)
        return;
    m_isGoogleConnected = connected;
    Q_EMIT isGoogleConnectedChanged();
}

void TodayViewModel::setSelectedItemId(const QString& id)
{
    if (id == m_selectedItemId)
        return;
    m_selectedItemId = id;
    setOpenInMailFailed(false);
    if (m_noteInput) {
        const std::optional<FocusItem> item = m_model->item(id);
        m_noteInput->setItem(item ? std::optional(item->signal) : std::nullopt);
    }
    Q_EMIT selectedItemIdChanged();
}

void TodayViewModel::setAIAvailable(bool available)
{
    if (available == m_isAIAvailable)
        return;
    m_isAIAvailable = available;
    Q_EMIT isAIAvailableChanged();
}

bool TodayViewModel::openItemLink(const QUrl& url) const
{
    return m_linkOpener->openLink(url);
}

void TodayViewModel::setLinkOpener(UrlOpener* opener)
{
    m_linkOpener = opener;
}

bool TodayViewModel::openInMail(const QUrl& url)
{
    setOpenInMailFailed(false);
    return m_messageLinks && m_messageLinks->open(url);
}

void TodayViewModel::setOpenInMailFailed(bool failed)
{
    if (failed == m_openInMailFailed)
        return;
    m_openInMailFailed = failed;
    Q_EMIT openInMailFailedChanged();
}

void TodayViewModel::setMessageLinkOpener(MessageLinkOpener* opener)
{
    if (m_messageLinks)
        disconnect(m_messageLinks, nullptr, this, nullptr);
    m_messageLinks = opener;
    if (opener) {
        connect(opener, &MessageLinkOpener::hasHandlerChanged, this,
                &TodayViewModel::canOpenInMailChanged);
        // Said on the item whose link failed, not on one expanded since.
        connect(opener, &MessageLinkOpener::launchFailed, this, [this](const QUrl& url) {
            const std::optional<FocusItem> shown = m_model->item(m_selectedItemId);
            if (shown && shown->signal.url == url)
                setOpenInMailFailed(true);
        });
    }
    Q_EMIT canOpenInMailChanged();
}

bool TodayViewModel::canOpenInMail() const
{
    return m_messageLinks && m_messageLinks->hasHandler();
}

void TodayViewModel::setNoteInput(NoteInputViewModel* input)
{
    m_noteInput = input;
}

QObject* TodayViewModel::noteInput() const
{
    return m_noteInput;
}

void TodayViewModel::setDraftComposerFactory(DraftComposerFactory factory)
{
    m_draftComposerFactory = std::move(factory);
}

QObject* TodayViewModel::newDraftComposer(const QString& id) const
{
    const std::optional<FocusItem> item = m_model->item(id);
    if (!item || !m_draftComposerFactory)
        return nullptr;
    return m_draftComposerFactory(item->signal);
}

} // namespace ovra
