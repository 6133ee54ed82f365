#include "SignalSource.h"

#include <array>

namespace ovra {

namespace {

struct SourceInfo
{
    SignalSource source;
    // UTF-16 so rawValue() hands out the text itself instead of converting it on every call.
    QStringView raw;
    const char* displayName;
    const char* iconName;
};

constexpr std::array<SourceInfo, 14> kSources{{
    {SignalSource::gmail, u"gmail", "Email", "envelope"},
    {SignalSource::calendar, u"calendar", "Calendar", "calendar"},
    {SignalSource::slack, u"slack", "Slack", "number"},
    {SignalSource::message, u"message", "Messages on this computer", "message"},
    {SignalSource::notion, u"notion", "Notion", "doc.text"},
    {SignalSource::linear, u"linear", "Linear", "checklist"},
    {SignalSource::outlook, u"outlook", "Outlook", "envelope"},
    {SignalSource::teams, u"teams", "Teams", "bubble.left.and.bubble.right"},
    {SignalSource::imap, u"imap", "Email (IMAP)", "envelope"},
    {SignalSource::appleReminders, u"appleReminders", "Reminders", "checklist"},
    {SignalSource::appleCalendar, u"appleCalendar", "Calendar", "calendar"},
    {SignalSource::todoist, u"todoist", "Todoist", "checkmark.circle"},
    {SignalSource::ticktick, u"ticktick", "TickTick", "checkmark.circle.fill"},
    {SignalSource::appleMail, u"appleMail", "Mail on this computer", "envelope.fill"},
}};

const SourceInfo& info(SignalSource source)
{
    return kSources.at(static_cast<size_t>(source));
}

} // namespace

QString rawValue(SignalSource source)
{
    const QStringView raw = info(source).raw;
    return QString::fromRawData(raw.data(), raw.size());
}

std::optional<SignalSource> signalSourceFromRawValue(const QString& raw)
{
    for (const auto& entry : kSources) {
        if (raw == entry.raw)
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
