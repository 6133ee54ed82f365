#pragma once

#include "Decision.h"
#include "DecisionFilter.h"
#include "HeldItemIndex.h"
#include "SearchResult.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace ovra {

class Clock;
class DecisionLedger;
class UrlOpener;
class UserDefaults;

/// The model behind the History screen: the user's decisions of the last 30 days by day and
/// kind, reopening one, and the keyword search over the items the app holds.
class HistoryViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// The decisions as rows, newest first; the views group them through groupsFor().
    Q_PROPERTY(QVariantList decisions READ decisionsForQml NOTIFY decisionsChanged)
    Q_PROPERTY(QVariantList searchResults READ searchResultsForQml NOTIFY searchResultsChanged)
    /// The filter chips' labels, in filter order.
    Q_PROPERTY(QStringList filterNames READ filterNames CONSTANT)

public:
    static constexpr int kHistoryDays = 30;
    static constexpr qsizetype kSearchLimit = 50;

    /// One local day of the list: its start and its decisions, newest first.
    struct DecisionGroup
    {
        QDateTime date;
        QList<Decision> decisions;
    };

    /// Matches `query` in the index off the GUI thread: positions as HeldItemIndex::search.
    using Matcher = std::function<QFuture<std::vector<qsizetype>>(
        std::shared_ptr<const HeldItemIndex> index, QString query)>;

    /// `defaults` holds the sources' cached signals; `opener` opens result links.
    HistoryViewModel(DecisionLedger& ledger, UserDefaults& defaults, const Clock& clock,
                     const UrlOpener& opener, QObject* parent = nullptr);
    ~HistoryViewModel() override;

    /// Reads the decisions made in the last 30 days (counted from this instant).
    QCoro::Task<> loadDecisions();
    QList<Decision> filteredDecisions(DecisionFilter filter) const;
    /// The filtered decisions by local day, newest day first.
    QList<DecisionGroup> groupedDecisions(DecisionFilter filter) const;
    /// Reopens the decision's item in the ledger, then reloads.
    QCoro::Task<> reopen(Decision decision);
    /// Finds at most kSearchLimit held items that contain `query`, newest first. The matching
    /// runs off the GUI thread; only the newest search's results are published, and an empty
    /// query clears them at once.
    QCoro::Task<> search(QString query);

    /// Replaces the worker that matches (tests hold one search back to end it late).
    void setMatcher(Matcher matcher) { m_matcher = std::move(matcher); }

    bool isLoading() const { return m_isLoading; }
    const QList<Decision>& decisions() const { return m_decisions; }
    const QList<SearchResult>& searchResults() const { return m_searchResults; }
    QStringList filterNames() const;

    /// The screen was shown: loads the decisions.
    Q_INVOKABLE void appear();
    /// The groups of the filter at `filterIndex` (in filterNames order), as the views draw them.
    Q_INVOKABLE QVariantList groupsFor(int filterIndex) const;
    /// A confirmed Reopen on the row of the decision with this id.
    Q_INVOKABLE void reopenDecision(const QString& decisionId);
    /// The Search tab opened: the held items start loading, so the first keystroke finds
    /// them ready.
    Q_INVOKABLE void prepareSearch();
    /// The search text changed.
    Q_INVOKABLE void searchFor(const QString& query);
    /// Opens the link of the result with this id: web links in the browser, mailto in the mail
    /// program, anything else not at all.
    Q_INVOKABLE bool openResult(const QString& id) const;

Q_SIGNALS:
    void isLoadingChanged();
    void decisionsChanged();
    void searchResultsChanged();

private:
    QVariantList decisionsForQml() const;
    QVariantList searchResultsForQml() const;
    QVariantMap rowFor(const Decision& decision) const;
    void setLoading(bool loading);
    /// The held items, read once per view model: the stored caches on this thread, the
    /// decoding and folding on a worker.
    QFuture<std::shared_ptr<const HeldItemIndex>> heldItems();
    QList<QByteArray> cachedSignalLists() const;

    DecisionLedger& m_ledger;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    const UrlOpener& m_opener;
    QList<Decision> m_decisions;
    QList<SearchResult> m_searchResults;
    bool m_isLoading = false;
    std::optional<QFuture<std::shared_ptr<const HeldItemIndex>>> m_heldItems;
    Matcher m_matcher;
    // Bumped by every search, so a slower earlier one never publishes over a later one.
    quint64 m_searchRun = 0;
};

} // namespace ovra
