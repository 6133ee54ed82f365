#include "SignalSource.h"

#include <array>

namespace ovra {

namespace {

struct SourceInfo
{
    SignalSource source;
    const char* raw;
    const char* displayName;
    const char* iconName;
};

constexpr std::array<SourceInfo, 14> kSources{{
    {SignalSource::gmail, "gmail", "Email", "envelope"},
    {SignalSource::calendar, "calendar", "Calendar", "calendar"},
    {SignalSource::slack, "slack", "Slack", "number"},
    {SignalSource::message, "message", "iMessage", "message"},
    {SignalSource::notion, "notion", "Notion", "doc.text"},
    {SignalSource::linear, "linear", "Linear", "checklist"},
    {SignalSource::outlook, "outlook", "Outlook", "envelope"},
    {SignalSource::teams, "teams", "Teams", "bubble.left.and.bubble.right"},
    {SignalSource::imap, "imap", "Email (IMAP)", "envelope"},
    {SignalSource::appleReminders, "appleReminders", "Reminders", "checklist"},
    {SignalSource::appleCalendar, "appleCalendar", "Calendar", "calendar"},
    {SignalSource::todoist, "todoist", "Todoist", "checkmark.circle"},
    {SignalSource::ticktick, "ticktick", "TickTick", "checkmark.circle.fill"},
    {SignalSource::appleMail, "appleMail", "Apple Mail", "envelope.fill"},
}};

const SourceInfo& info(SignalSource source)
{
    return kSources.at(static_cast<size_t>(source));
}

} // namespace

QString rawValue(SignalSource source)
{
    return QString::fromLatin1(info(source).raw);
}

std::optional<SignalSource> signalSourceFromRawValue(const QString& raw)
{
    for (const auto& entry : kSources) {
        if (raw == QLatin1String(entry.raw))
            return entry.source;
    }
    return std::nullopt;
}

QString displayName(SignalSource source)
{
    return QString::fromLatin1(info(source).displayName);
}

QString iconName(SignalSource source)
{
    return QString::fromLatin1(info(source).iconName);
}

const QList<SignalSource>& allSignalSources()
{
    static const QList<SignalSource> all = [] {
        QList<SignalSource> list;
        for (const auto& entry : kSources)
            list.append(entry.source);
        return list;
    }();
    return all;
}

} // namespace ovra
