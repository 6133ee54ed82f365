#include "ItemSummarizer.h"

#include "Clock.h"
#include "Signal.h"
#include "Text.h"

namespace ovra {

namespace {

QString namesSentence(const QStringList& participants)
{
    return QStringLiteral("With ") + participants.mid(0, 3).join(QStringLiteral(", ")) +
           QLatin1Char('.');
}

/// Appends `sentence` when `condition` holds.
void addIf(QStringList& list, bool condition, const QString& sentence)
{
    if (condition)
        list.append(sentence);
}

} // namespace

ItemSummarizer::ItemSummarizer(const Clock& clock) : m_clock(clock) {}

QString ItemSummarizer::scheduledSentence(const QDateTime& meeting) const
{
    return QStringLiteral("Scheduled for ") + text::shortTime(m_clock.local(meeting).time()) +
           QLatin1Char('.');
}

QStringList ItemSummarizer::sentences(const Signal& s) const
{
    QStringList out;
    const auto snippet = [&] {
        if (s.snippet)
            out.append(*s.snippet);
    };
    const bool due = s.deadlineDate.has_value();
    switch (s.source) {
    case SignalSource::gmail:
        snippet();
        addIf(out, s.requiresResponse,
              QStringLiteral("This thread appears to need your response."));
        break;
    case SignalSource::calendar:
    case SignalSource::appleCalendar:
        if (s.meetingDate)
            out.append(scheduledSentence(*s.meetingDate));
        addIf(out, !s.participants.isEmpty(), namesSentence(s.participants));
        addIf(out, s.source == SignalSource::appleCalendar && s.requiresResponse,
              QStringLiteral("You haven't responded to this invitation yet."));
        break;
    case SignalSource::slack:
        addIf(out, s.isDirectMention,
              QStringLiteral("You were directly mentioned in this conversation."));
        addIf(out, s.isDM, QStringLiteral("This is a direct message."));
        snippet();
        break;
    case SignalSource::message:
        snippet();
        addIf(out, s.requiresResponse,
              QStringLiteral("This message appears to need your response."));
        break;
    case SignalSource::notion:
        snippet();
        break;
    case SignalSource::linear:
        snippet();
        addIf(out, due, QStringLiteral("This issue has a due date."));
        addIf(out, s.requiresResponse, QStringLiteral("This is a high priority issue."));
        break;
    case SignalSource::outlook:
        snippet();
        addIf(out, s.meetingDate.has_value(), QStringLiteral("This is a calendar event."));
        addIf(out, s.requiresResponse, QStringLiteral("This item appears to need your attention."));
        break;
    case SignalSource::teams:
        snippet();
        addIf(out, s.isDM, QStringLiteral("This is a direct message."));
        addIf(out, s.requiresResponse,
              QStringLiteral("This message appears to need your attention."));
        break;
    case SignalSource::imap:
    case SignalSource::appleMail:
        snippet();
        addIf(out, s.requiresResponse, QStringLiteral("This email appears to need your response."));
        break;
    case SignalSource::appleReminders:
        snippet();
        addIf(out, due, QStringLiteral("This reminder has a due date."));
        addIf(out, s.requiresResponse, QStringLiteral("This reminder is overdue."));
        break;
    case SignalSource::todoist:
    case SignalSource::ticktick:
        snippet();
        addIf(out, due, QStringLiteral("This task has a due date."));
        addIf(out, s.requiresResponse, QStringLiteral("This is a high priority task."));
        break;
    }
    return out;
}

ItemSummary ItemSummarizer::summarize(const Signal& signal) const
{
    ItemSummary summary;
    const Citation citation{
        signal.id(), itemSourceFromRawValue(rawValue(signal.source)).value_or(ItemSource::gmail),
        signal.title, signal.snippet};
    summary.citations = {citation};
    summary.participants = signal.participants;

    const bool isCalendar =
        signal.source == SignalSource::calendar || signal.source == SignalSource::appleCalendar;
    if (isCalendar && signal.meetingDate)
        summary.keyTimestamps.append({QStringLiteral("Meeting time"), *signal.meetingDate});
    if (signal.deadlineDate)
        summary.keyTimestamps.append({QStringLiteral("Deadline"), *signal.deadlineDate});
    summary.keyTimestamps.append({QStringLiteral("Last activity"), signal.timestamp});

    const QStringList list = sentences(signal);
    summary.text = list.isEmpty() ? kFallbackText : list.join(QLatin1Char(' '));
    return summary;
}

} // namespace ovra
