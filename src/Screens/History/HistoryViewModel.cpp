#include "HistoryViewModel.h"

#include "Async.h"
#include "Clock.h"
#include "DayTitle.h"
#include "DecisionLedger.h"
#include "UrlOpener.h"
#include "UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QMap>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace ovra {
namespace {

const QString kCachePrefix = QStringLiteral("cachedSignals_");
const QString kStampSuffix = QStringLiteral("_timestamp");

bool newerFirst(const Decision& a, const Decision& b)
{
    return a.timestamp > b.timestamp;
}

// "done" reads "Done" on the badge.
QString badgeText(DecisionType type)
{
    const QString raw = rawValue(type);
    return raw.left(1).toUpper() + raw.mid(1);
}

} // namespace

HistoryViewModel::HistoryViewModel(DecisionLedger& ledger, UserDefaults& defaults,
                                   const Clock& clock, const UrlOpener& opener, QObject* parent)
    : QObject(parent), m_ledger(ledger), m_defaults(defaults), m_clock(clock), m_opener(opener),
      m_matcher([](std::shared_ptr<const HeldItemIndex> index, QString query) {
          return QtConcurrent::run([index, query] { return index->search(query, kSearchLimit); });
      })
{}

HistoryViewModel::~HistoryViewModel() = default;

QCoro::Task<> HistoryViewModel::loadDecisions()
{
    setLoading(true);
    // Thirty days back from this very instant, not from the start of a day.
    m_decisions = m_ledger.decisions(m_clock.addDays(m_clock.now(), -kHistoryDays));
    Q_EMIT decisionsChanged();
    setLoading(false);
    co_return;
}

QList<Decision> HistoryViewModel::filteredDecisions(DecisionFilter filter) const
{
    QList<Decision> kept;
    for (const Decision& d : m_decisions) {
        if (keeps(filter, d.type))
            kept.append(d);
    }
    return kept;
}

QList<HistoryViewModel::DecisionGroup>
HistoryViewModel::groupedDecisions(DecisionFilter filter) const
{
    QMap<QDateTime, QList<Decision>> byDay;
    for (const Decision& d : filteredDecisions(filter))
        byDay[m_clock.startOfDay(d.timestamp)].append(d);
    QList<DecisionGroup> groups;
    for (auto it = byDay.begin(); it != byDay.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), newerFirst);
        groups.prepend(DecisionGroup{it.key(), *it});
    }
    return groups;
}

QCoro::Task<> HistoryViewModel::reopen(Decision decision)
{
    m_ledger.reopen(decision.key);
    co_await loadDecisions();
}

QCoro::Task<> HistoryViewModel::search(QString query)
{
    const quint64 run = ++m_searchRun;
    if (query.isEmpty()) {
        m_searchResults.clear();
        Q_EMIT searchResultsChanged();
        co_return;
    }
    QPointer<HistoryViewModel> self(this);
    // Named futures: g++ 12 destroys temporaries of a co_await expression twice.
    QFuture<std::shared_ptr<const HeldItemIndex>> loading = heldItems();
    const std::shared_ptr<const HeldItemIndex> index = co_await loading;
    if (!self || run != m_searchRun)
        co_return;
    QFuture<std::vector<qsizetype>> matching = m_matcher(index, query);
    const std::vector<qsizetype> found = co_await matching;
    if (!self || run != m_searchRun)
        co_return;
    QList<SearchResult> results;
    results.reserve(qsizetype(found.size()));
    for (const qsizetype at : found) {
        const HeldItemIndex::Item& item = index->items()[size_t(at)];
        results.append(SearchResult{item.key.stableString(), item.title, item.snippet,
                                    iconName(item.key.source), item.url,
                                    m_ledger.decision(item.key)});
    }
    m_searchResults = std::move(results);
    Q_EMIT searchResultsChanged();
}

QStringList HistoryViewModel::filterNames() const
{
    QStringList names;
    for (const DecisionFilter filter : allDecisionFilters())
        names.append(rawValue(filter));
    return names;
}

void HistoryViewModel::appear()
{
    async::spawn(this, loadDecisions(), QStringLiteral("history load"));
}

QVariantList HistoryViewModel::groupsFor(int filterIndex) const
{
    const QList<DecisionFilter>& filters = allDecisionFilters();
    if (filterIndex < 0 || filterIndex >= filters.size())
        return {};
    QVariantList out;
    for (const DecisionGroup& group : groupedDecisions(filters[filterIndex])) {
        QVariantList rows;
        for (const Decision& d : group.decisions)
            rows.append(rowFor(d));
        out.append(QVariantMap{{QStringLiteral("date"), group.date},
                               {QStringLiteral("title"),
                                DayTitle::of(group.date, m_clock, DayTitle::Neighbour::yesterday)},
                               {QStringLiteral("decisions"), rows}});
    }
    return out;
}

void HistoryViewModel::reopenDecision(const QString& decisionId)
{
    const QUuid id(decisionId);
    for (const Decision& d : std::as_const(m_decisions)) {
        if (d.id == id) {
            async::spawn(this, reopen(d), QStringLiteral("history reopen"));
            return;
        }
    }
}

void HistoryViewModel::prepareSearch()
{
    heldItems();
}

void HistoryViewModel::searchFor(const QString& query)
{
    async::spawn(this, search(query), QStringLiteral("history search"));
}

bool HistoryViewModel::openResult(const QString& id) const
{
    for (const SearchResult& r : m_searchResults) {
        if (r.id != id)
            continue;
        if (!r.url)
            return false;
        return UrlOpener::isMailLink(*r.url) ? m_opener.openMail(*r.url)
                                             : m_opener.openLink(*r.url);
    }
    return false;
}

QVariantList HistoryViewModel::decisionsForQml() const
{
    QVariantList out;
    for (const Decision& d : m_decisions)
        out.append(rowFor(d));
    return out;
}

QVariantList HistoryViewModel::searchResultsForQml() const
{
    QVariantList out;
    for (const SearchResult& r : m_searchResults) {
        out.append(QVariantMap{
            {QStringLiteral("resultId"), r.id},
            {QStringLiteral("title"), r.title},
            {QStringLiteral("snippet"), r.snippet.value_or(QString())},
            {QStringLiteral("hasSnippet"), r.snippet.has_value()},
            {QStringLiteral("sourceIcon"), r.sourceIcon},
            {QStringLiteral("hasLink"), r.url.has_value()},
            {QStringLiteral("badge"), r.decision ? badgeText(r.decision->type) : QString()}});
    }
    return out;
}

QVariantMap HistoryViewModel::rowFor(const Decision& d) const
{
    const bool reopenable = d.type == DecisionType::done || d.type == DecisionType::ignored;
    const QString snippet = d.signalSnippet.value_or(QString());
    return QVariantMap{{QStringLiteral("decisionId"), d.id.toString(QUuid::WithoutBraces)},
                       {QStringLiteral("type"), rawValue(d.type)},
                       {QStringLiteral("title"), d.signalTitle},
                       {QStringLiteral("snippet"), snippet},
                       {QStringLiteral("hasSnippet"), !snippet.isEmpty()},
                       {QStringLiteral("sourceIcon"), iconName(d.key.source)},
                       {QStringLiteral("time"), DayTitle::timeOfDay(d.timestamp, m_clock)},
                       {QStringLiteral("canReopen"), reopenable}};
}

void HistoryViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

QFuture<std::shared_ptr<const HeldItemIndex>> HistoryViewModel::heldItems()
{
    if (!m_heldItems) {
        const QList<QByteArray> caches = cachedSignalLists();
        const QList<Decision> decided =
            m_ledger.decisions(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
        m_heldItems = QtConcurrent::run([caches, decided] {
            return std::make_shared<const HeldItemIndex>(HeldItemIndex::build(caches, decided));
        });
    }
    return *m_heldItems;
}

QList<QByteArray> HistoryViewModel::cachedSignalLists() const
{
    QList<QByteArray> lists;
    for (const QString& key : m_defaults.keys(kCachePrefix)) {
        if (key.endsWith(kStampSuffix))
            continue;
        if (auto data = m_defaults.data(key))
            lists.append(std::move(*data));
    }
    return lists;
}

} // namespace ovra
