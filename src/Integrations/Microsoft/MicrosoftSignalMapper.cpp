#include "MicrosoftSignalMapper.h"

#include "Json.h"
#include "Text.h"

namespace ovra {
namespace {

const QString kBullet = QStringLiteral(" \u2022 ");
constexpr int kDaySeconds = 86400;

std::optional<QUrl> urlOf(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

/// The first `count` characters, and "..." when something was cut.
QString cut(const QString& text, int count, bool marked)
{
    if (text::graphemeCount(text) <= count)
        return text;
    return text::graphemePrefix(text, count) + (marked ? QStringLiteral("...") : QString());
}

/// Details joined by bullets, then " | " and the preview when there is one.
std::optional<QString> snippetOf(const QStringList& details, const QString& preview)
{
    QString text = details.join(kBullet);
    if (!details.isEmpty() && !preview.isEmpty())
        text += QStringLiteral(" | ");
    text += preview;
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isFlagged(const std::optional<MessageFlag>& flag)
{
    return flag && flag->flagStatus == QLatin1String("flagged");
}

} // namespace

MicrosoftSignalMapper::MicrosoftSignalMapper(MicrosoftAccount account, QDateTime now,
                                             QTimeZone zone, QLocale locale)
    : m_account(std::move(account)), m_now(std::move(now)), m_zone(std::move(zone)),
      m_locale(std::move(locale))
{}

Signal MicrosoftSignalMapper::base(SignalSource source, const QString& primaryId) const
{
    Signal s;
    s.key = DecisionKey{source, m_account.serviceUserId, primaryId, std::nullopt};
    s.source = source;
    s.sourceId = primaryId;
    s.accountId = json::uuidString(m_account.id);
    s.accountEmail = m_account.serviceUserEmail.value_or(m_account.serviceUserId);
    return s;
}

Signal MicrosoftSignalMapper::makeSignal(const OutlookMessage& message) const
{
    Signal s = base(SignalSource::outlook, message.id);
    s.title = message.subject.value_or(QStringLiteral("(No Subject)"));
    QStringList details;
    if (message.importance && message.importance->toLower() == QLatin1String("high"))
        details.append(QStringLiteral("High Priority"));
    if (isFlagged(message.flag))
        details.append(QStringLiteral("Flagged"));
    s.snippet = snippetOf(details, cut(message.bodyPreview.value_or(QString()), 200, true));
    s.timestamp = message.receivedDateTime;
    const std::optional<EmailAddressDetail> sender =
        message.from ? message.from->emailAddress : std::nullopt;
    const std::optional<QString> address = sender ? sender->address : std::nullopt;
    if (address)
        s.participants = {*address};
    else if (sender && sender->name)
        s.participants = {*sender->name};
    s.url = urlOf(message.webLink);
    s.requiresResponse = message.isRead == false || isFlagged(message.flag);
    if (address) {
        if (const qsizetype at = address->lastIndexOf(QLatin1Char('@')); at >= 0)
            s.senderDomain = address->mid(at + 1);
    }
    return s;
}

Signal MicrosoftSignalMapper::makeSignal(const MSCalendarEvent& event) const
{
    Signal s = base(SignalSource::outlook, event.id);
    const std::optional<QDateTime> start = event.start.date(m_zone);
    s.title = event.subject.value_or(QStringLiteral("(No Title)"));
    QStringList details;
    if (start)
        details.append(text::shortDateTime(start->toTimeZone(m_zone), m_locale));
    if (event.location && event.location->displayName && !event.location->displayName->isEmpty())
        details.append(*event.location->displayName);
    if (event.isOnlineMeeting == true)
        details.append(QStringLiteral("Online Meeting"));
    s.snippet = snippetOf(details, cut(event.bodyPreview.value_or(QString()), 150, false));
    s.timestamp = start.value_or(m_now);
    if (event.organizer && event.organizer->emailAddress && event.organizer->emailAddress->address)
        s.participants.append(*event.organizer->emailAddress->address);
    const QList<Attendee> attendees = event.attendees.value_or(QList<Attendee>{});
    for (const Attendee& attendee : attendees.mid(0, 3)) {
        const std::optional<QString> address =
            attendee.emailAddress ? attendee.emailAddress->address : std::nullopt;
        if (address && !s.participants.contains(*address))
            s.participants.append(*address);
    }
    s.url = urlOf(event.webLink);
    s.meetingDate = start;
    const bool important = event.importance && event.importance->toLower() == QLatin1String("high");
    s.requiresResponse = important || (start && *start < m_now.addSecs(kDaySeconds));
    return s;
}

std::optional<Signal> MicrosoftSignalMapper::makeSignal(const MSTeamsChat& chat) const
{
    // A member added or a renamed chat leaves nothing to answer.
    if (!chat.lastMessagePreview || !chat.lastMessagePreview->createdDateTime ||
        chat.lastMessagePreview->isSystemEvent())
        return std::nullopt;
    const MSChatMessagePreview& last = *chat.lastMessagePreview;
    const std::optional<QString> sender =
        last.from && last.from->user ? last.from->user->displayName : std::nullopt;
    Signal s = base(SignalSource::teams, chat.id);
    if (chat.chatType == QLatin1String("oneOnOne"))
        s.title = QStringLiteral("Chat with ") + sender.value_or(QStringLiteral("someone"));
    else if (chat.chatType == QLatin1String("meeting"))
        s.title =
            QStringLiteral("Meeting Chat: ") + chat.topic.value_or(QStringLiteral("Untitled"));
    else
        s.title = chat.topic.value_or(chat.chatType.value_or(QStringLiteral("Chat")));
    s.snippet = snippetOf({}, cut(last.text(), 200, true));
    s.timestamp = *last.createdDateTime;
    if (sender)
        s.participants = {*sender};
    s.url = urlOf(chat.webUrl);
    s.isDM = chat.chatType == QLatin1String("oneOnOne");
    s.requiresResponse = *last.createdDateTime > m_now.addSecs(-kDaySeconds);
    return s;
}

QList<Signal> MicrosoftSignalMapper::makeSignals(const MicrosoftFetchResult& result,
                                                 const QStringList& services) const
{
    QList<Signal> out;
    if (services.contains(QStringLiteral("outlook"))) {
        for (const OutlookMessage& message : result.emails)
            out.append(makeSignal(message));
        // A cancelled meeting is nothing to attend or answer.
        for (const MSCalendarEvent& event : result.events) {
            if (event.isCancelled != true)
                out.append(makeSignal(event));
        }
    }
    if (services.contains(QStringLiteral("teams"))) {
        for (const MSTeamsChat& chat : result.chats) {
            if (auto signal = makeSignal(chat))
                out.append(std::move(*signal));
        }
    }
    return out;
}

} // namespace ovra
