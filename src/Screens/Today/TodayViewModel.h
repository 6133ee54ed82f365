#pragma once

#include "AISummaryResult.h"
#include "AISummaryStatus.h"
#include "Async.h"
#include "FocusItem.h"
#include "MorningBriefGenerator.h"
#include "SnoozePreset.h"
#include "UrlOpener.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace ovra {

class Clock;
class CompletionConfirmation;
class FocusItemListModel;
class ItemSummarizer;
class MessageLinkOpener;
class NoteInputViewModel;
class NotificationCenter;
class TaskCompleter;
class TodayAI;
class TodayEngine;
class TodayStreakSource;
class UserSession;

/// The model behind the Today screen: the ranked items (cached ones at once, then the
/// engine's sync), the brief above them, the AI summaries per item, the expanded item, the
/// user's actions on items and the questions whether to complete a task in its service.
class TodayViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(FocusItemListModel* items READ items CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY focusItemsChanged)
    Q_PROPERTY(QString morningBriefText READ morningBriefText NOTIFY morningBriefTextChanged)
    Q_PROPERTY(bool isLoadingBrief READ isLoadingBrief NOTIFY isLoadingBriefChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isGoogleConnected READ isGoogleConnected NOTIFY isGoogleConnectedChanged)
    Q_PROPERTY(QString selectedItemId READ selectedItemId NOTIFY selectedItemIdChanged)
    Q_PROPERTY(bool isAIAvailable READ isAIAvailable NOTIFY isAIAvailableChanged)
    Q_PROPERTY(int streakCount READ streakCount NOTIFY streakCountChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY dateTextChanged)
    Q_PROPERTY(QStringList snoozePresets READ snoozePresets CONSTANT)
    Q_PROPERTY(CompletionConfirmation* notionConfirmation READ notionConfirmation CONSTANT)
    Q_PROPERTY(CompletionConfirmation* remindersConfirmation READ remindersConfirmation CONSTANT)
    Q_PROPERTY(CompletionConfirmation* todoistConfirmation READ todoistConfirmation CONSTANT)
    /// The note input of the expanded item; null without one.
    Q_PROPERTY(QObject* noteInput READ noteInput CONSTANT)
    /// Gmail items offer "Write Draft" when a composer can be built.
    Q_PROPERTY(bool canDraftReplies READ canDraftReplies CONSTANT)
    /// Mail items from this machine offer "Open in Mail" while the desktop has a program for
    /// their message: links.
    Q_PROPERTY(bool canOpenInMail READ canOpenInMail NOTIFY canOpenInMailChanged)
    /// The mail program did not start for the last "Open in Mail" of the expanded item.
    Q_PROPERTY(bool openInMailFailed READ openInMailFailed NOTIFY openInMailFailedChanged)

public:
    /// How long a row fades before its done or ignore reaches the engine.
    static constexpr std::chrono::milliseconds kFadeDelay{150};
    /// Streak recounts asked for within this time are done once.
    static constexpr std::chrono::milliseconds kStreakDebounce{300};
    /// A load that joins a running one waits at most this long for it.
    static constexpr std::chrono::minutes kJoinLimit{10};

    /// What the AI or a task's service answers after `session`'s user has left is dropped.
    TodayViewModel(TodayEngine& engine, TodayAI& ai, TodayStreakSource& streak,
                   const ItemSummarizer& summarizer, NotificationCenter& center, const Clock& clock,
                   const UserSession& session, QObject* parent = nullptr);
    ~TodayViewModel() override;

    /// The Google connection as the screen sees it: whether it is connected now, and the
    /// removal of Google's stored items after a disconnect.
    struct GoogleLink
    {
        std::function<bool()> isConnected;
        std::function<void()> clearData;
    };
    /// Reads the connection at once and again at every load().
    void setGoogleLink(GoogleLink link);

    /// Offers completion in the service of `source` (notion, appleReminders or todoist) when
    /// such an item is marked done. Without one, done is recorded here at once.
    void setTaskCompleter(SignalSource source, TaskCompleter* completer);

    /// The cached items at once, then the engine's sync, then the brief and the summaries.
    /// A load that starts while another one's sync runs waits for that one instead.
    QCoro::Task<> load();
    QCoro::Task<> syncAndLoad();

    /// Start a load when the screen appears, or a sync from the refresh control.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void refresh();
    /// Expands the item, or collapses it when it is the expanded one.
    Q_INVOKABLE void selectItem(const QString& id);
    Q_INVOKABLE void retrySummary(const QString& id);
    /// Hides the row at once and acts after kFadeDelay, so its fade-out is seen first.
    Q_INVOKABLE void requestDone(const QString& id);
    Q_INVOKABLE void requestIgnore(const QString& id);
    Q_INVOKABLE void requestSnooze(const QString& id, const QString& preset);
    /// The answers of a completion question, by the source's raw value.
    Q_INVOKABLE void confirmComplete(const QString& source);
    Q_INVOKABLE void skipComplete(const QString& source);
    Q_INVOKABLE void cancelComplete(const QString& source);
    /// Opens an item's link: only web links reach the browser, since the address is outside data.
    Q_INVOKABLE bool openItemLink(const QUrl& url) const;
    /// The opener links go through (the desktop's by default).
    void setLinkOpener(UrlOpener* opener);
    /// Opens a mail item's message: link in the desktop's mail program; false for another link.
    Q_INVOKABLE bool openInMail(const QUrl& url);
    /// The mail program's opener; without one no item offers "Open in Mail".
    void setMessageLinkOpener(MessageLinkOpener* opener);
    bool canOpenInMail() const;
    bool openInMailFailed() const { return m_openInMailFailed; }
    /// Notes are written on the expanded item; set before the screen reads it.
    void setNoteInput(NoteInputViewModel* input);
    QObject* noteInput() const;
    /// Builds the reply composer of an item (its sheet owns it); set before the screen reads it.
    using DraftComposerFactory = std::function<QObject*(const Signal&)>;
    void setDraftComposerFactory(DraftComposerFactory factory);
    bool canDraftReplies() const { return bool(m_draftComposerFactory); }
    /// A new composer for the listed item `id`, or null when there is none.
    Q_INVOKABLE QObject* newDraftComposer(const QString& id) const;

    void markDone(const FocusItem& item);
    void ignore(const FocusItem& item);
    void snooze(const FocusItem& item, SnoozePreset preset);
    /// Counts the header's streak again shortly: what it is counted from changed (another
    /// machine's done reached the back end's row, say).
    void requestStreakRefresh();

    FocusItemListModel* items() const { return m_model; }
    const QList<FocusItem>& focusItems() const;
    int itemCount() const { return int(focusItems().size()); }
    QString morningBriefText() const { return m_morningBriefText; }
    bool isLoadingBrief() const { return m_briefRuns > 0; }
    bool isLoading() const { return m_isLoading; }
    bool isGoogleConnected() const { return m_isGoogleConnected; }
    QString selectedItemId() const { return m_selectedItemId; }
    bool isAIAvailable() const { return m_isAIAvailable; }
    int streakCount() const { return m_streakCount; }
    QString dateText() const { return m_dateText; }
    QStringList snoozePresets() const;
    CompletionConfirmation* notionConfirmation() const { return m_notion; }
    CompletionConfirmation* remindersConfirmation() const { return m_reminders; }
    CompletionConfirmation* todoistConfirmation() const { return m_todoist; }
    CompletionConfirmation* confirmation(SignalSource source) const;

    /// The AI summary of the item as it is now; a changed item has none until summarised anew.
    std::optional<AISummaryResult> aiSummary(const FocusItem& item) const;
    /// Pending when nothing was asked yet.
    AISummaryStatus aiSummaryStatus(const FocusItem& item) const;
    /// The availability rule: AI on, a key, and today's count below the daily limit.
    bool checkAIAvailable() const;

Q_SIGNALS:
    void focusItemsChanged();
    void morningBriefTextChanged();
    void isLoadingBriefChanged();
    void isLoadingChanged();
    void isGoogleConnectedChanged();
    void selectedItemIdChanged();
    void isAIAvailableChanged();
    void streakCountChanged();
    void dateTextChanged();
    void canOpenInMailChanged();
    void openInMailFailedChanged();

private:
    QCoro::Task<> runLoad(bool fromRefresh);
    void showCachedItems();
    QCoro::Task<> generateMorningBrief();
    QCoro::Task<> generateAISummaries();
    /// `ticket` is nonzero for a retry; a later retry or summary pass voids it.
    QCoro::Task<> summarizeItem(FocusItem item, quint64 ticket);
    QCoro::Task<> completeInService(CompletionConfirmation* confirmation, TaskCompleter* completer,
                                    FocusItem item);
    void setSummaryStatus(const FocusItem& item, const AISummaryStatus& status);
    void removeItem(const FocusItem& item);
    void publishItems(const QList<FocusItem>& items);
    void onPosted(const QString& name);
    void onDayChanged();
    void scheduleDayChange();

    /// The brief written by rules for `items`.
    void showRuleBrief(const QList<FocusItem>& items);
    /// A brief from the AI or its store.
    void setMorningBriefText(const QString& text);
    void setLoading(bool loading);
    void setBriefRunning(bool running);
    void setGoogleConnected(bool connected);
    void setSelectedItemId(const QString& id);
    void setAIAvailable(bool available);
    void setOpenInMailFailed(bool failed);

    TodayEngine& m_engine;
    TodayAI& m_ai;
    TodayStreakSource& m_streak;
    const Clock& m_clock;
    const UserSession& m_session;
    MorningBriefGenerator m_briefGenerator;
    FocusItemListModel* m_model;
    CompletionConfirmation* m_notion;
    CompletionConfirmation* m_reminders;
    CompletionConfirmation* m_todoist;
    QMap<SignalSource, TaskCompleter*> m_completers;
    UrlOpener* m_linkOpener;
    MessageLinkOpener* m_messageLinks = nullptr;
    bool m_openInMailFailed = false;
    NoteInputViewModel* m_noteInput = nullptr;
    DraftComposerFactory m_draftComposerFactory;

    QString m_morningBriefText;
    bool m_briefByRules = false;
    int m_briefRuns = 0;
    bool m_isLoading = false;
    bool m_isGoogleConnected = false;
    GoogleLink m_google;
    QString m_selectedItemId;
    bool m_isAIAvailable = false;
    int m_streakCount = 0;
    QString m_dateText;

    // Keyed by item id and timestamp, so a changed item is summarised anew.
    QHash<QString, AISummaryResult> m_aiSummaries;
    QHash<QString, AISummaryStatus> m_aiSummaryStatuses;
    QHash<QString, quint64> m_retryTickets;
    quint64 m_lastTicket = 0;

    bool m_syncRunning = false;
    async::OneShot<bool> m_loadDone;
    QTimer m_streakTimer;
    QTimer m_dayTimer;
};

} // namespace ovra
