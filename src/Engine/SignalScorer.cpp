#include "SignalScorer.h"

#include "Async.h"
#include "Clock.h"
#include "IntentClassifier.h"
#include "Log.h"
#include "PhraseTable.h"
#include "SenderGraph.h"
#include "Text.h"

#include <QLocale>
#include <algorithm>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SignalScorer");
const QString kDebugComponent = QStringLiteral("Scorer");

const PhraseTable kNewsletterPatterns = {
    "newsletter",
    "unsubscribe",
    "weekly digest",
    "daily digest",
    "no-reply",
    "noreply",
    "notifications@",
    "updates@",
    "news@",
    "marketing@",
    "promo",
    "subscription",
    "digest",
    "new listing",
    "new saas listing",
    "listing:",
    "listing for you",
    "home for you",
    "homes for you",
    "property alert",
    "price drop",
    "don't miss",
    "limited time",
    "act now",
    "exclusive offer",
    "special offer",
    "deal alert",
    "sale alert",
    "flash sale",
    "automated message",
    "auto-generated",
    "do not reply",
    "this is an automated",
    "sent automatically",
};

constexpr int kMaxReasonCharacters = 150;
constexpr qint64 kStartsSoonSeconds = 7200;

/// The first participant up to its first space; empty without participants.
QString firstName(const Signal& signal)
{
    if (signal.participants.isEmpty())
        return {};
    const QString& first = signal.participants.first();
    const qsizetype space = first.indexOf(QLatin1Char(' '));
    return space < 0 ? first : first.left(space);
}

// Lines written per signal are built only when their category's level is on: at
// thousands of signals per pass they would cost more than the scoring itself.
bool linesEnabled()
{
    return log::category(kComponent).isInfoEnabled();
}

bool detailEnabled()
{
    return log::category(kDebugComponent).isDebugEnabled();
}

QString dateText(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODate);
}

} // namespace

// What every signal of one pass is measured against, worked out once per pass.
struct SignalScorer::Day
{
    QDateTime now;
    QDateTime startOfToday;
    QDateTime startOfTomorrow;
    QDateTime startOfDayAfterTomorrow;
    QDateTime endOf48Hours;
    QDateTime endOfStartsSoon;
    // Whether the per-signal lines are written; read once, not for each signal.
    bool lines = false;
    bool detail = false;
};

struct SignalScorer::BaseScore
{
    double total = 0;
    QString reason;
    QList<QPair<QString, double>> components;

    void add(const QString& label, double points)
    {
        total += points;
        components.append({label, points});
    }
};

struct SignalScorer::ScoreResult
{
    // Position in the scored list: the signal itself moves into an item only if it ranks.
    qsizetype index = 0;
    double score = 0;
    QString reason;
    ScoringBreakdown breakdown;
};

SignalScorer::SignalScorer(SenderGraph& senderGraph, IntentClassifier& intentClassifier,
                           const Clock& clock)
    : m_senderGraph(senderGraph), m_intentClassifier(intentClassifier), m_clock(clock)
{}

QCoro::Task<QList<FocusItem>> SignalScorer::score(QList<Signal> signalList, QDateTime now,
                                                  CancelToken token)
{
    const QDate today = m_clock.local(now).date();
    Day day{now, m_clock.startOfDay(today), m_clock.startOfDay(today.addDays(1))};
    day.startOfDayAfterTomorrow =
        m_clock.startOfDay(m_clock.local(day.startOfToday).date().addDays(2));
    day.endOf48Hours = m_clock.addHours(day.startOfToday, 48);
    day.endOfStartsSoon = now.addSecs(kStartsSoonSeconds);
    day.lines = linesEnabled();
    day.detail = detailEnabled();

    struct Pending
    {
        qsizetype index;
        BaseScore base;
        QString sender;
        std::optional<ClassificationResult> classification;
    };
    std::vector<Pending> pending;
    pending.reserve(size_t(signalList.size()));
    for (qsizetype i = 0; i < signalList.size(); ++i) {
        const Signal& signal = signalList.at(i);
        std::optional<BaseScore> base;
        if (!isNewsletter(signal))
            base = baseScore(signal, day);
        if (!base) {
            if (day.lines)
                log::info(
                    kComponent,
                    QStringLiteral("Skipped '%1' (returned nil)").arg(redact::text(signal.title)));
            continue;
        }
        pending.push_back({i, *base, SenderGraph::senderKey(signal), std::nullopt});
    }

    // The classifications run a few at a time; the rest of the scoring never suspends.
    if (m_useIntentClassification) {
        IntentClassifier::Pass pass = m_intentClassifier.beginPass();
        std::vector<async::Job<void>> jobs;
        for (Pending& p : pending) {
            const Signal& signal = signalList.at(p.index);
            if (!shouldClassify(signal))
                continue;
            jobs.push_back([this, &p, &signal, &pass, token]() -> QCoro::Task<> {
                if (token.isCancelled())
                    co_return;
                p.classification = co_await m_intentClassifier.classify(
                    signal.snippet.value_or(signal.title), signal.title, p.sender, signal.id(),
                    &pass);
            });
        }
        co_await async::fanOut<void>(std::move(jobs), kClassificationConcurrency);
    }
    if (token.isCancelled())
        co_return QList<FocusItem>{};

    std::vector<ScoreResult> results;
    results.reserve(pending.size());
    for (const Pending& p : pending) {
        const Signal& signal = signalList.at(p.index);
        results.push_back(finish(signal, p.index, p.base, p.sender, p.classification, day));
        if (day.lines)
            log::info(kComponent, QStringLiteral("Scored '%1' = %2")
                                      .arg(redact::text(signal.title))
                                      .arg(results.back().score, 0, 'f', 1));
    }

    // Ranks are found over indices: moving thousands of full results costs more than scoring.
    std::vector<size_t> kept;
    kept.reserve(results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i].score >= kInclusionThreshold)
            kept.push_back(i);
    }
    std::stable_sort(kept.begin(), kept.end(), [&results](size_t a, size_t b) {
        return results[a].score > results[b].score;
    });
    const qsizetype n = std::min<qsizetype>(kMaxItems, qsizetype(kept.size()));
    log::info(kComponent, QStringLiteral("%1 scored, %2 qualified (threshold=%3)")
                              .arg(results.size())
                              .arg(n)
                              .arg(kInclusionThreshold, 0, 'f', 1));

    QList<FocusItem> items;
    items.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        ScoreResult& r = results[kept[size_t(i)]];
        // at(): the list may still be shared with the caller, and only these few are copied.
        const Signal& signal = signalList.at(r.index);
        items.append(FocusItem{
            .id = signal.id(),
            .signal = signal,
            .rank = int(i) + 1,
            .whyItMatters = std::move(r.reason),
            .confidence = std::min(r.score / 100.0, 1.0),
            .scoringBreakdown = std::move(r.breakdown),
        });
    }
    co_return items;
}

SignalScorer::ScoreResult SignalScorer::finish(
    const Signal& signal, qsizetype index, const BaseScore& base, const QString& sender,
    const std::optional<ClassificationResult>& classification, const Day& day) const
{
    ScoringBreakdown breakdown;
    if (classification) {
        breakdown.intentAdjustment =
            scoreAdjustment(classification->intent) + (classification->extractedDeadline ? 20 : 0);
        breakdown.intentContext = classification->contextText(day.now);
        breakdown.intent = classification->intent;
        if (day.detail)
            log::debug(kDebugComponent, QStringLiteral("Intent: %1, adj: %2")
                                            .arg(rawValue(classification->intent))
                                            .arg(breakdown.intentAdjustment));
    }

    const SenderProfile profile = m_senderGraph.profile(sender);
    breakdown.senderMultiplier = profile.scoreMultiplier();
    breakdown.senderContext = profile.contextText();
    const double final =
        std::max((base.total + breakdown.intentAdjustment) * breakdown.senderMultiplier, 0.0);
    if (day.detail)
        log::debug(kDebugComponent, QStringLiteral("Sender multiplier: %1 for %2")
                                        .arg(breakdown.senderMultiplier, 0, 'f', 6)
                                        .arg(SenderGraph::redactedKey(sender)));

    breakdown.baseScore = int(base.total);
    breakdown.finalScore = int(final);
    QString reason = breakdown.whyItMatters(signal, base.reason);
    return ScoreResult{index, final, std::move(reason), std::move(breakdown)};
}

bool SignalScorer::isNewsletter(const Signal& signal)
{
    // No phrase holds a line feed, so none can match across the joins.
    std::string text;
    PhraseTable::appendMatchable(text, signal.title);
    text.push_back('\n');
    if (signal.snippet)
        PhraseTable::appendMatchable(text, *signal.snippet);
    text.push_back('\n');
    for (qsizetype i = 0; i < signal.participants.size(); ++i) {
        if (i > 0)
            text.push_back(' ');
        PhraseTable::appendMatchable(text, signal.participants.at(i));
    }
    return kNewsletterPatterns.anyIn(text);
}

bool SignalScorer::shouldClassify(const Signal& signal)
{
    const auto longSnippet = [&signal] {
        return signal.snippet && signal.snippet->size() > 20 &&
               text::graphemeCount(*signal.snippet) > 20;
    };
    switch (signal.source) {
    case SignalSource::gmail:
    case SignalSource::message:
    case SignalSource::imap:
    case SignalSource::appleMail:
        return true;
    case SignalSource::slack:
        return (signal.isDM || signal.isDirectMention) && longSnippet();
    case SignalSource::teams:
        return signal.isDM && longSnippet();
    default:
        return false;
    }
}

std::optional<SignalScorer::BaseScore> SignalScorer::baseScore(const Signal& signal,
                                                               const Day& day) const
{
    BaseScore base;
    if (const auto& d = signal.deadlineDate) {
        if (*d < day.startOfToday)
            base.add(QStringLiteral("Overdue"), 120);
        else if (*d < day.startOfTomorrow)
            base.add(QStringLiteral("Due today"), 100);
        else if (*d < day.startOfDayAfterTomorrow)
            base.add(QStringLiteral("Due tomorrow"), 60);
    }
    if (signal.meetingDate)
        addMeetingComponent(signal, day, base);

    const double ageHours = signal.timestamp.msecsTo(day.now) / 3600000.0;
    const bool noParticipants = signal.participants.isEmpty();
    const QString first = firstName(signal);
    if (signal.source == SignalSource::slack) {
        if (signal.isDM) {
            if (noParticipants)
                base.add(QStringLiteral("Slack DM"), 55);
            else if (ageHours < 2)
                base.add(QStringLiteral("New DM from ") + first, 75);
            else if (ageHours < 8)
                base.add(QStringLiteral("DM from ") + first, 65);
            else
                base.add(QStringLiteral("Slack DM waiting"), 55);
        } else if (signal.isDirectMention) {
            if (noParticipants)
                base.add(QStringLiteral("You were mentioned"), 50);
            else if (ageHours < 2)
                base.add(first + QStringLiteral(" mentioned you"), 70);
            else if (ageHours < 8)
                base.add(QStringLiteral("Mentioned by ") + first, 60);
            else
                base.add(QStringLiteral("Slack mention waiting"), 50);
        } else {
            base.add(QStringLiteral("Channel broadcast"), 42);
        }
    } else {
        if (signal.requiresResponse) {
            if (noParticipants)
                base.add(QStringLiteral("Awaiting your reply"), 40);
            else if (ageHours > 48)
                base.add(first + QStringLiteral(" waiting on you"), 70);
            else if (ageHours > 24)
                base.add(QStringLiteral("Reply needed for ") + first, 55);
            else
                base.add(QStringLiteral("Needs your response"), 45);
        }
        if (signal.isDM && !signal.requiresResponse)
            base.add(noParticipants ? QStringLiteral("Direct message")
                                    : QStringLiteral("Direct from ") + first,
                     50);
        if (signal.isDirectMention && !signal.isDM)
            base.add(QStringLiteral("You were asked directly"), 60);
    }
    if (base.components.isEmpty() &&
        (signal.source == SignalSource::gmail || signal.source == SignalSource::imap) &&
        ageHours < 2)
        base.add(QStringLiteral("Recent email"), 42);

    if (base.components.isEmpty())
        return std::nullopt;
    // The strongest rule names the item; the first of equals wins.
    const auto top =
        std::max_element(base.components.cbegin(), base.components.cend(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    base.reason = top->first;
    if ((signal.source == SignalSource::message || signal.source == SignalSource::slack) &&
        signal.snippet && !signal.snippet->isEmpty()) {
        const QString& snippet = *signal.snippet;
        // A text has no more graphemes than UTF-16 units: a short one needs no count.
        base.reason =
            snippet.size() <= kMaxReasonCharacters ||
                    text::graphemeCount(snippet) <= kMaxReasonCharacters
                ? snippet
                : text::graphemePrefix(snippet, kMaxReasonCharacters) + QStringLiteral("...");
    }
    return base;
}

void SignalScorer::addMeetingComponent(const Signal& signal, const Day& day, BaseScore& base) const
{
    const QDateTime m = *signal.meetingDate;
    const QDateTime& windowEnd = day.endOf48Hours;
    // Times are put in words only for a meeting that scores.
    const auto shortTime = [&] { return text::shortTime(m_clock.local(m).time()); };
    QString outcome;
    if (day.now <= m && m < day.endOfStartsSoon) {
        base.add(QStringLiteral("Starts at ") + shortTime(), 110);
        outcome = QStringLiteral("-> +110 (starts soon)");
    } else if (day.startOfToday <= m && m < day.startOfTomorrow) {
        base.add(QStringLiteral("Meeting at ") + shortTime(), 80);
        outcome = QStringLiteral("-> +80 (today)");
    } else if (day.startOfTomorrow <= m && m < windowEnd) {
        base.add(QStringLiteral("Tomorrow at ") +
                     QLocale().toString(m_clock.local(m), QStringLiteral("ddd h:mm AP")),
                 60);
        outcome = QStringLiteral("-> +60 (tomorrow)");
    } else {
        outcome = QStringLiteral("-> No meeting score (outside window)");
    }
    if (!day.lines)
        return;
    log::info(kComponent,
              QStringLiteral("Event '%1' meetingDate=%2, today=%3, tomorrow=%4, "
                             "endOf48Hours=%5")
                  .arg(redact::text(signal.title), dateText(m), dateText(day.startOfToday),
                       dateText(day.startOfTomorrow), dateText(windowEnd)));
    log::info(kComponent, outcome);
}

} // namespace ovra
