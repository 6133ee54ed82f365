#include "AccountProvider.h"

namespace ovra {

const QList<AccountProvider>& AccountProvider::all()
{
    static const QList<AccountProvider> providers{
        {QStringLiteral("google"), QStringLiteral("Google Calendar"), QStringLiteral("calendar")},
        {QStringLiteral("slack"), QStringLiteral("Slack"), QStringLiteral("number")},
        {QStringLiteral("notion"), QStringLiteral("Notion"), QStringLiteral("doc.text")},
        {QStringLiteral("linear"), QStringLiteral("Linear"), QStringLiteral("checklist")},
        {QStringLiteral("outlook"), QStringLiteral("Outlook"), QStringLiteral("envelope")},
        {QStringLiteral("teams"), QStringLiteral("Teams"),
         QStringLiteral("bubble.left.and.bubble.right")},
        {QStringLiteral("imap"), QStringLiteral("Email (IMAP)"), QStringLiteral("envelope.badge")},
        {QStringLiteral("appleReminders"), QStringLiteral("Reminders"),
         QStringLiteral("checklist")},
        {QStringLiteral("appleCalendar"), QStringLiteral("Calendar"), QStringLiteral("calendar")},
        {QStringLiteral("todoist"), QStringLiteral("Todoist"), QStringLiteral("checkmark.circle")},
        {QStringLiteral("ticktick"), QStringLiteral("TickTick"),
         QStringLiteral("checkmark.circle.fill")},
    };
    return providers;
}

std::optional<AccountProvider> AccountProvider::withId(const QString& id)
{
    for (const AccountProvider& provider : all()) {
        if (provider.id == id)
            return provider;
    }
    return std::nullopt;
}

SignalSource signalSource(const QString& providerId)
{
    if (providerId == QLatin1String("google"))
        return SignalSource::calendar;
    // Every other provider id is also the raw value of its kind of source.
    if (AccountProvider::withId(providerId)) {
        if (const auto source = signalSourceFromRawValue(providerId))
            return *source;
    }
    return SignalSource::gmail;
}

} // namespace ovra
