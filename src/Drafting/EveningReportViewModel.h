#pragma once

#include "CompletedItem.h"
#include "SessionScope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <functional>

namespace ovra {

class Clock;
class DecisionLedger;
class ReflectionCache;
class SummaryCache;
class UserDefaults;

/// The evening report of one screen instance: today's done and ignored items from the ledger
/// and a reflection on the day (cached, written by the AI within the daily limit, or a fixed
/// text). Everything is computed at creation; only the reflection may arrive later.
class EveningReportViewModel : public QObject
{
    Q_OBJECT
    /// Rows for the screen, newest first: id, title, sourceName, symbol, timeText, snippet,
    /// participantsText, participantsLabel, reason, receivedText.
    Q_PROPERTY(QVariantList completedItems READ completedItemRows NOTIFY completedItemsChanged)
    Q_PROPERTY(int completedCount READ completedCount NOTIFY completedItemsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY completedItemsChanged)
    /// Today's date as the header shows it, read anew each time.
    Q_PROPERTY(QString dateText READ dateText NOTIFY completedItemsChanged)
    Q_PROPERTY(QString aiReflection READ aiReflection NOTIFY aiReflectionChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)

public:
    struct Services
    {
        DecisionLedger& ledger;
        /// Today's count of AI requests.
        SummaryCache& summaryCache;
        ReflectionCache& reflectionCache;
        /// Where the daily limit is set.
        const UserDefaults& defaults;
        const Clock& clock;
        /// The AI switch is on and a key is there.
        std::function<bool()> aiAvailable;
        /// The AI's reflection on the items; throws when it cannot be had.
        std::function<QCoro::Task<QString>(QList<CompletedItem>)> requestReflection;
        /// The signed-in user's scope; a reflection that arrives after it ended is dropped.
        std::function<SessionScope()> session;
    };

    /// Loads today's items and the reflection (a request goes out from the event loop).
    explicit EveningReportViewModel(Services services, QObject* parent = nullptr);

    const QList<CompletedItem>& completedItems() const { return m_completedItems; }
    const QList<CompletedItem>& ignoredItems() const { return m_ignoredItems; }
    QVariantList completedItemRows() const;
    int completedCount() const { return int(m_completedItems.size()); }
    QString countText() const;
    QString dateText() const;
    QString aiReflection() const { return m_aiReflection; }
    bool isGenerating() const { return m_isGenerating; }

    /// The fixed text for the number of completed items (at least one).
    QString fallbackReflection() const;
    /// Runs the request; public so tests can await it.
    QCoro::Task<> generateReflection();

    /// "Email", "Calendar", "Slack" or "iMessage".
    static QString sourceName(ItemSource source);
    /// The symbol of the source.
    static QString sourceSymbol(ItemSource source);

Q_SIGNALS:
    void completedItemsChanged();
    void aiReflectionChanged();
    void isGeneratingChanged();

private:
    void loadTodaysItems();
    void loadReflection();
    /// "yyyy-MM-dd" of today in the user's time zone.
    QString todayKey() const;
    void setAIReflection(const QString& text);
    void setGenerating(bool generating);

    Services m_services;
    QList<CompletedItem> m_completedItems;
    QList<CompletedItem> m_ignoredItems;
    QString m_aiReflection;
    bool m_isGenerating = false;
};

} // namespace ovra
