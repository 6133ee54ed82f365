#include "SignalScorer.h"

#include "Clock.h"
#include "IntentClassifier.h"
#include "Log.h"
#include "SenderGraph.h"
#include "Text.h"

#include <QLocale>
#include <algorithm>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SignalScorer");
const QString kDebugComponent = QStringLiteral("Scorer");

const QLatin1String kNewsletterPatterns[] = {
    QLatin1String("newsletter"),
    QLatin1String("unsubscribe"),
    QLatin1String("weekly digest"),
    QLatin1String("daily digest"),
    QLatin1String("no-reply"),
    QLatin1String("noreply"),
    QLatin1String("notifications@"),
    QLatin1String("updates@"),
    QLatin1String("news@"),
    QLatin1String("marketing@"),
    QLatin1String("promo"),
    QLatin1String("subscription"),
    QLatin1String("digest"),
    QLatin1String("new listing"),
    QLatin1String("new saas listing"),
    QLatin1String("listing:"),
    QLatin1String("listing for you"),
    QLatin1String("home for you"),
    QLatin1String("homes for you"),
    QLatin1String("property alert"),
    QLatin1String("price drop"),
    QLatin1String("don't miss"),
    QLatin1String("limited time"),
    QLatin1String("act now"),
    QLatin1String("exclusive offer"),
    QLatin1String("special offer"),
    QLatin1String("deal alert"),
    QLatin1String("sale alert"),
    QLatin1String("flash sale"),
    QLatin1String("automated message"),
    QLatin1String("auto-generated"),
    QLatin1String("do not reply"),
    QLatin1String("this is an automated"),
    QLatin1String("sent automatically"),
};
static_assert(std::size(kNewsletterPatterns) == 34);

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

QString dateText(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODate);
}

} // namespace

struct SignalScorer::Day
{
    QDateTime now;
    QDateTime startOfToday;
    QDateTime startOfTomorrow;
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
    Signal signal;
    double score = 0;
    QString reason;
    QList<QPair<QString, double>> components;
    ScoringBreakdown breakdown;
};

SignalScorer::SignalScorer(SenderGraph& senderGraph, IntentClassifier& intentClassifier,
                           const Clock& clock)
    : m_senderGraph(senderGraph), m_intentClassifier(intentClassifier), m_clock(clock)
{}

SignalScorer& SignalScorer::shared()
{
    static SignalScorer scorer(SenderGraph::shared(), IntentClassifier::shared(), Clock::system());
    return scorer;
}

QCoro::Task<QList<FocusItem>> SignalScorer::score(QList<Signal> signalList, QDateTime now)
{
    const QDate today = m_clock.local(now).date();
    const Day day{now, m_clock.startOfDay(today), m_clock.startOfDay(today.addDays(1))};

    QList<ScoreResult> results;
    for (const Signal& signal : std::as_const(signalList)) {
        std::optional<ScoreResult> result = co_await scoreSignal(signal, day);
        if (!result) {
            log::info(
                kComponent,
                QStringLiteral("Skipped '%1' (returned nil)").arg(redact::text(signal.title)));
            continue;
        }
        log::info(kComponent, QStringLiteral("Scored '%1' = %2")
                                  .arg(redact::text(signal.title))
                                  .arg(result->score, 0, 'f', 1));
        results.append(std::move(*result));
    }

    const qsizetype scored = results.size();
    results.removeIf([](const ScoreResult& r) { return r.score < kInclusionThreshold; });
    std::stable_sort(results.begin(), results.end(),
                     [](const ScoreResult& a, const ScoreResult& b) { return a.score > b.score; });
    const qsizetype n = std::min<qsizetype>(kMaxItems, results.size());
    log::info(kComponent, QStringLiteral("%1 scored, %2 qualified (threshold=%3)")
                              .arg(scored)
                              .arg(n)
                              .arg(kInclusionThreshold, 0, 'f', 1));

    QList<FocusItem> items;
    items.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        ScoreResult& r = results[i];
        items.append(FocusItem{
            .id = r.signal.id(),
            .signal = std::move(r.signal),
            .rank = int(i) + 1,
            .whyItMatters = std::move(r.reason),
            .confidence = std::min(r.score / 100.0, 1.0),
            .scoringBreakdown = std::move(r.breakdown),
        });
    }
    co_return items;
}

QCoro::Task<std::optional<SignalScorer::ScoreResult>> SignalScorer::scoreSignal(Signal signal,
                                                                                Day day)
{
    if (isNewsletter(signal))
        co_return std::nullopt;
    std::optional<BaseScore> base = baseScore(signal, day);
    if (!base)
        co_return std::nullopt;

    const QString sender = SenderGraph::senderKey(signal);
    ScoringBreakdown breakdown;
    if (m_useIntentClassification && shouldClassify(signal)) {
        // Keyed by the stable id: source ids repeat across sources and accounts.
        const ClassificationResult classification = co_await m_intentClassifier.classify(
            signal.snippet.value_or(signal.title), signal.title, sender, signal.id());
        breakdown.intentAdjustment =
            scoreAdjustment(classification.intent) + (classification.extractedDeadline ? 20 : 0);
        breakdown.intentContext = classification.contextText(day.now);
        breakdown.intent = classification.intent;
        log::debug(kDebugComponent, QStringLiteral("Intent: %1, adj: %2")
                                        .arg(rawValue(classification.intent))
                                        .arg(breakdown.intentAdjustment));
    }

    const SenderProfile profile = m_senderGraph.profile(sender);
    breakdown.senderMultiplier = profile.scoreMultiplier();
    breakdown.senderContext = profile.contextText();
    const double final =
        std::max((base->total + breakdown.intentAdjustment) * breakdown.senderMultiplier, 0.0);
    log::debug(kDebugComponent, QStringLiteral("Sender multiplier: %1 for %2")
                                    .arg(breakdown.senderMultiplier, 0, 'f', 6)
                                    .arg(SenderGraph::redactedKey(sender)));

    breakdown.baseScore = int(base->total);
    breakdown.finalScore = int(final);
    QString reason = breakdown.whyItMatters(signal, base->reason);
    co_return ScoreResult{std::move(signal), final, std::move(reason), std::move(base->components),
                          std::move(breakdown)};
}

bool SignalScorer::isNewsletter(const Signal& signal)
{
    const QString texts[] = {signal.title.toLower(), signal.snippet.value_or(QString()).toLower(),
                             signal.participants.join(QLatin1Char(' ')).toLower()};
    for (const QString& text : texts) {
        for (const QLatin1String& pattern : kNewsletterPatterns) {
            if (text.contains(pattern))
                return true;
        }
    }
    return false;
}

bool SignalScorer::shouldClassify(const Signal& signal)
{
    const auto longSnippet = [&signal] {
        return signal.snippet && text::graphemeCount(*signal.snippet) > 20;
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
        else if (*d < m_clock.startOfDay(m_clock.local(day.startOfToday).date().addDays(2)))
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
        base.reason =
            text::graphemeCount(snippet) <= kMaxReasonCharacters
                ? snippet
                : text::graphemePrefix(snippet, kMaxReasonCharacters) + QStringLiteral("...");
    }
    return base;
}

void SignalScorer::addMeetingComponent(const Signal& signal, const Day& day, BaseScore& base) const
{
    const QDateTime m = *signal.meetingDate;
    const QDateTime windowEnd = m_clock.addHours(day.startOfToday, 48);
    log::info(kComponent,
              QStringLiteral("Event '%1' meetingDate=%2, today=%3, tomorrow=%4, "
                             "endOf48Hours=%5")
                  .arg(redact::text(signal.title), dateText(m), dateText(day.startOfToday),
                       dateText(day.startOfTomorrow), dateText(windowEnd)));
    const QLocale locale;
    const QDateTime local = m_clock.local(m);
    const QString shortTime = locale.toString(local.time(), QLocale::ShortFormat);
    if (day.now <= m && m < day.now.addSecs(kStartsSoonSeconds)) {
        base.add(QStringLiteral("Starts at ") + shortTime, 110);
        log::info(kComponent, QStringLiteral("-> +110 (starts soon)"));
    } else if (day.startOfToday <= m && m < day.startOfTomorrow) {
        base.add(QStringLiteral("Meeting at ") + shortTime, 80);
        log::info(kComponent, QStringLiteral("-> +80 (today)"));
    } else if (day.startOfTomorrow <= m && m < windowEnd) {
        base.add(QStringLiteral("Tomorrow at ") +
                     locale.toString(local, QStringLiteral("ddd h:mm AP")),
                 60);
        log::info(kComponent, QStringLiteral("-> +60 (tomorrow)"));
    } else {
        log::info(kComponent, QStringLiteral("-> No meeting score (outside window)"));
    }
}

} // namespace ovra
