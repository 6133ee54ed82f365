#include "SummaryPrompt.h"

#include "Clock.h"
#include "Signal.h"
#include "Text.h"

#include <QLocale>

namespace ovra {

namespace {

const QString kInstructions = QStringLiteral(
    "You are a productivity assistant that summarizes tasks and messages.\n"
    "\n"
    "CRITICAL: You MUST respond with ONLY valid JSON matching this exact schema:\n"
    "{\n"
    "  \"one_liner\": \"string (max 90 chars)\",\n"
    "  \"summary\": \"string (max 3 sentences)\",\n"
    "  \"action_items\": [\"string\"],\n"
    "  \"priority\": \"low|medium|high\",\n"
    "  \"follow_up_date\": \"YYYY-MM-DD or null\",\n"
    "  \"confidence\": 0.0-1.0\n"
    "}\n"
    "\n"
    "Rules:\n"
    "- one_liner: Extract the KEY ASK or MAIN POINT in under 90 characters. Focus on what action "
    "is needed. Do NOT just rephrase the title. Examples:\n"
    "  * Good: \"Approve the new onboarding screen design for the mobile app\"\n"
    "  * Good: \"Review and sign off on Q4 budget\"\n"
    "  * Good: \"Respond to client's pricing question\"\n"
    "  * Bad: \"Task about approval\" (too vague)\n"
    "  * Bad: \"Alex needs to do something\" (don't use third person for user)\n"
    "- summary: 1-3 sentences explaining the full context. Always use \"you/your\" when "
    "referring to what the user needs to do.\n"
    "- action_items: Specific tasks the user should do. Empty array if none.\n"
    "- priority: \"high\" if urgent/time-sensitive, \"medium\" for normal, \"low\" for FYI\n"
    "- follow_up_date: If action needed by a date, use YYYY-MM-DD format. Otherwise null.\n"
    "- confidence: Your certainty in this summary (0.0 to 1.0)\n");

const QString kClosing = QStringLiteral("\n\nDo NOT include any text outside the JSON object.");

} // namespace

const QString SummaryPrompt::kStricterRetryMessage =
    QStringLiteral("Your previous response was invalid. Return ONLY a valid JSON object, no other "
                   "text.");

SummaryPrompt::SummaryPrompt(const Clock& clock) : m_clock(clock) {}

QString SummaryPrompt::contextBlock(SignalSource source)
{
    switch (source) {
    case SignalSource::gmail:
    case SignalSource::message:
    case SignalSource::imap:
        return QStringLiteral("\nEMAIL/MESSAGE CONTEXT:\n"
                              "- Focus on what the sender is asking or informing about\n"
                              "- Identify any requests, deadlines, or action items");
    case SignalSource::calendar:
        return QStringLiteral("\nCALENDAR CONTEXT:\n"
                              "- This is a calendar event\n"
                              "- Focus on what the meeting is about and any prep needed");
    case SignalSource::slack:
        return QStringLiteral("\nSLACK CONTEXT:\n"
                              "- This is a Slack message where the user was mentioned or DMed\n"
                              "- Focus on what's being asked or discussed");
    case SignalSource::notion:
        return QStringLiteral(
            "\nNOTION TASK CONTEXT:\n"
            "- This is a task from the user's own Notion workspace\n"
            "- If there's an \"Assignee\" mentioned, that IS the user themselves - do NOT refer "
            "to them in third person\n"
            "- Use \"you\" or \"your\" when referring to the assignee\n"
            "- Focus on WHAT needs to be done, not WHO it's assigned to\n"
            "- The one_liner should describe the ACTION required, not the assignment");
    case SignalSource::linear:
        return QStringLiteral("\nLINEAR ISSUE CONTEXT:\n"
                              "- This is an issue from Linear (project management tool)\n"
                              "- Focus on what needs to be done to resolve the issue\n"
                              "- If priority is mentioned, factor that into urgency\n"
                              "- The assignee is likely the user - focus on ACTION required");
    case SignalSource::outlook:
        return QStringLiteral("\nOUTLOOK CONTEXT:\n"
                              "- This is an Outlook email or calendar event\n"
                              "- Focus on what's being asked or needs attention\n"
                              "- For calendar events, note any prep needed\n"
                              "- For emails, identify the key ask or information");
    case SignalSource::teams:
        return QStringLiteral("\nTEAMS CONTEXT:\n"
                              "- This is a Microsoft Teams chat message\n"
                              "- Focus on what's being discussed or asked\n"
                              "- Note if it's a direct message or group chat\n"
                              "- Identify any action items or questions directed at the user");
    case SignalSource::appleReminders:
        return QStringLiteral("\nAPPLE REMINDERS CONTEXT:\n"
                              "- This is a reminder from the user's Apple Reminders app\n"
                              "- Focus on what the reminder is about and what needs to be done\n"
                              "- If there's a due date, note the urgency\n"
                              "- The one_liner should clearly state the task");
    case SignalSource::appleCalendar:
        return QStringLiteral("\nAPPLE CALENDAR CONTEXT:\n"
                              "- This is a calendar event from the user's Apple Calendar\n"
                              "- Focus on what the meeting is about and any prep needed\n"
                              "- Note if there are other attendees and if a response is needed");
    case SignalSource::todoist:
        return QStringLiteral(
            "\nTODOIST TASK CONTEXT:\n"
            "- This is a task from the user's Todoist app\n"
            "- Focus on what the task is about and what needs to be done\n"
            "- Priority levels: P1 (urgent), P2 (high), P3 (medium), P4 (normal)\n"
            "- If there's a due date, factor that into urgency\n"
            "- The one_liner should clearly state the action required");
    case SignalSource::ticktick:
        return QStringLiteral("\nTICKTICK TASK CONTEXT:\n"
                              "- This is a task from the user's TickTick app\n"
                              "- Focus on what the task is about and what needs to be done\n"
                              "- Priority levels: High, Medium, Low, None\n"
                              "- If there's a due date, factor that into urgency\n"
                              "- The one_liner should clearly state the action required");
    case SignalSource::appleMail:
        return QStringLiteral("\nAPPLE MAIL CONTEXT:\n"
                              "- This is an email from the user's Apple Mail app\n"
                              "- Focus on what the sender is asking or informing about\n"
                              "- Identify any requests, deadlines, or action items\n"
                              "- Note if the email is flagged (high importance)");
    }
    return {};
}

ChatMessages SummaryPrompt::buildSummaryMessages(const Signal& signal) const
{
    return {ChatMessage::system(kInstructions + contextBlock(signal.source) + kClosing),
            ChatMessage::user(userMessage(signal))};
}

QString SummaryPrompt::userMessage(const Signal& s) const
{
    const QLocale locale;
    const QString longTimestamp =
        locale.toString(m_clock.local(s.timestamp), QStringLiteral("dddd, MMMM d 'at' h:mm AP"));
    QString text = QStringLiteral("Summarize this ") + rawValue(s.source) +
                   QStringLiteral(" item and return your response as JSON:\n\nTitle: ") + s.title;
    const auto snippet = [&] { return text::graphemePrefix(*s.snippet, kMaxSnippetCharacters); };
    if (s.source == SignalSource::notion) {
        if (s.snippet)
            text += QStringLiteral("\nDetails: ") + snippet();
        if (s.deadlineDate)
            text += QStringLiteral("\nDue: ") +
                    text::mediumDate(m_clock.local(*s.deadlineDate).date(), locale);
        return text + QStringLiteral("\nLast updated: ") + longTimestamp;
    }
    if (!s.participants.isEmpty())
        text += QStringLiteral("\nFrom: ") + s.participants.first();
    if (s.snippet)
        text += QStringLiteral("\nContent: ") + snippet();
    return text + QStringLiteral("\nReceived: ") + longTimestamp;
}

} // namespace ovra
