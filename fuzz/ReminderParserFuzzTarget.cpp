#include "FuzzTarget.h"

#include "Clock.h"
#include "ReminderParser.h"
#include "Text.h"

#include <QTimeZone>

namespace ovra::fuzz {

// Input: a note as typed, read as UTF-8, parsed at a fixed moment in Berlin.
void fuzzReminderParser(QByteArrayView input)
{
    static const ManualClock clock(QDateTime::fromSecsSinceEpoch(1'797'330'000, Qt::UTC),
                                   QTimeZone("Europe/Berlin"));
    static const ReminderParser parser(clock);
    const QString text = QString::fromUtf8(input);
    const ReminderParseResult r = parser.parse(text);
    require(r.intentSummary.has_value() == r.hasReminderIntent,
            "a summary comes exactly with an intent");
    require(r.clarificationPrompt.has_value() == r.needsClarification,
            "a prompt comes exactly with a question");
    require(!r.triggerTime || (r.hasReminderIntent && *r.triggerTime >= clock.now()),
            "a trigger time is never in the past");
    require(!r.triggerTime || !r.needsClarification, "a time needs no question");
    if (r.intentSummary) {
        require(!r.intentSummary->isEmpty(), "the summary is never empty");
        require(text::graphemeCount(*r.intentSummary) <= ReminderParser::kSummaryLimit,
                "the summary is cut to its limit");
    }
    if (parser.hasReminderIntent(text))
        require(r.hasReminderIntent, "a trigger phrase always asks for a reminder");
}

} // namespace ovra::fuzz
