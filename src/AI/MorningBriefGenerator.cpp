#include "MorningBriefGenerator.h"

#include "Clock.h"
#include "Text.h"

#include <QSet>
#include <algorithm>

namespace ovra {

namespace {

constexpr qint64 kUrgentMeetingWindowSeconds = 4 * 3600;
constexpr int kMaxSentences = 4;

QList<FocusItem> withSource(const QList<FocusItem>& items, SignalSource source)
{
    QList<FocusItem> out;
    for (const FocusItem& item : items) {
        if (item.signal.source == source)
            out.append(item);
    }
    return out;
}

QString plural(const QString& word, qsizetype count)
{
    return count == 1 ? word : word + QLatin1Char('s');
}

/// Keys ordered by their count, highest first.
QStringList byCountDescending(const QHash<QString, qsizetype>& counts)
{
    QStringList keys = counts.keys();
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
        return counts.value(a) > counts.value(b);
    });
    return keys;
}

} // namespace

MorningBriefGenerator::MorningBriefGenerator(const Clock& clock) : m_clock(clock) {}

QString MorningBriefGenerator::shortSourceName(SignalSource source)
{
    switch (source) {
    case SignalSource::gmail:
        return QStringLiteral("Gmail");
    case SignalSource::calendar:
    case SignalSource::appleCalendar:
        return QStringLiteral("Calendar");
    case SignalSource::slack:
        return QStringLiteral("Slack");
    case SignalSource::message:
        return QStringLiteral("Messages");
    case SignalSource::notion:
        return QStringLiteral("Notion");
    case SignalSource::linear:
        return QStringLiteral("Linear");
    case SignalSource::outlook:
        return QStringLiteral("Outlook");
    case SignalSource::teams:
        return QStringLiteral("Teams");
    case SignalSource::imap:
        return QStringLiteral("Email");
    case SignalSource::appleReminders:
        return QStringLiteral("Reminders");
    case SignalSource::todoist:
        return QStringLiteral("Todoist");
    case SignalSource::ticktick:
        return QStringLiteral("TickTick");
    case SignalSource::appleMail:
        return QStringLiteral("Mail");
    }
    return {};
}

const QStringList& MorningBriefGenerator::consumerMailDomains()
{
    static const QStringList domains{
        QStringLiteral("gmail.com"),   QStringLiteral("googlemail.com"),
        QStringLiteral("yahoo.com"),   QStringLiteral("yahoo.co.uk"),
        QStringLiteral("ymail.com"),   QStringLiteral("outlook.com"),
        QStringLiteral("hotmail.com"), QStringLiteral("hotmail.co.uk"),
        QStringLiteral("live.com"),    QStringLiteral("msn.com"),
        QStringLiteral("icloud.com"),  QStringLiteral("me.com"),
        QStringLiteral("aol.com"),     QStringLiteral("protonmail.com"),
        QStringLiteral("proton.me"),   QStringLiteral("fastmail.com"),
    };
    return domains;
}

QString MorningBriefGenerator::organizationName(const QString& domain)
{
    const QStringList pieces = domain.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        return pieces.first().left(1).toUpper() + pieces.first().mid(1);
    // Only dots (or nothing): capitalise word by word.
    QStringList words = domain.split(QLatin1Char(' '));
    for (QString& w : words)
        w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QString MorningBriefGenerator::accountLabel(const std::optional<QString>& email,
                                            SignalSource source)
{
    if (!email || email->isEmpty())
        return displayName(source);
    const qsizetype at = email->lastIndexOf(QLatin1Char('@'));
    const QString domain = at < 0 ? *email : email->mid(at + 1).toLower();
    if (consumerMailDomains().contains(domain))
        return QStringLiteral("Personal ") + shortSourceName(source);
    return organizationName(domain) + QLatin1Char(' ') + shortSourceName(source);
}

bool MorningBriefGenerator::hasMultipleAccounts(const QList<FocusItem>& items)
{
    QSet<QString> accounts;
    for (const FocusItem& item : items) {
        if (item.signal.accountEmail)
            accounts.insert(*item.signal.accountEmail);
    }
    return accounts.size() > 1;
}

std::optional<QHash<QString, QList<FocusItem>>>
MorningBriefGenerator::itemsByAccount(const QList<FocusItem>& items)
{
    if (!hasMultipleAccounts(items))
        return std::nullopt;
    QHash<QString, QList<FocusItem>> groups;
    for (const FocusItem& item : items)
        groups[item.signal.accountEmail.value_or(QStringLiteral("Unknown"))].append(item);
    return groups;
}

QStringList MorningBriefGenerator::accountsByItemCount(const QList<FocusItem>& items)
{
    QHash<QString, qsizetype> counts;
    for (const FocusItem& item : items) {
        if (item.signal.accountEmail)
            ++counts[*item.signal.accountEmail];
    }
    return byCountDescending(counts);
}

QString MorningBriefGenerator::generate(const QList<FocusItem>& items, const QDateTime& now) const
{
    if (items.isEmpty())
        return QStringLiteral("Clear schedule ahead. Good time for focused work.");

    QStringList sentences{meetingSentence(items, now)};
    const QList<FocusItem> slackItems = withSource(items, SignalSource::slack);
    const qsizetype e = withSource(items, SignalSource::gmail).size();
    const qsizetype s = slackItems.size();
    if (e > 2 * s)
        sentences.append(QStringLiteral("Most attention is coming from email."));
    else if (s > 2 * e)
        sentences.append(slackSummary(slackItems));
    else if (s > 0)
        sentences.append(QStringLiteral("Attention split between email and Slack."));

    QList<FocusItem> mentions;
    for (const FocusItem& item : slackItems) {
        if (item.signal.isDirectMention)
            mentions.append(item);
    }
    if (s <= 2 * e) {
        if (mentions.size() == 1 && !mentions.first().signal.participants.isEmpty())
            sentences.append(mentions.first().signal.participants.first() +
                             QStringLiteral(" mentioned you on Slack."));
        else if (mentions.size() >= 2)
            sentences.append(QString::number(mentions.size()) +
                             QStringLiteral(" people mentioned you on Slack."));
    }

    if (!anyUrgent(items))
        sentences.append(QStringLiteral("Nothing appears urgent right now."));

    QList<FocusItem> waiting;
    for (const FocusItem& item : items) {
        if (item.signal.requiresResponse)
            waiting.append(item);
    }
    if (waiting.size() >= 2) {
        // Two waiting threads read naturally with the plural sentence as well.
        sentences.append(QString::number(waiting.size()) +
                         QStringLiteral(" threads are waiting on you."));
    } else if (waiting.size() == 1 && !waiting.first().signal.participants.isEmpty()) {
        sentences.append(waiting.first().signal.participants.first() +
                         QStringLiteral(" is waiting on a reply."));
    }

    if (const QString breakdown = accountBreakdown(items); !breakdown.isEmpty())
        sentences.append(breakdown);
    return sentences.mid(0, kMaxSentences).join(QLatin1Char(' '));
}

QString MorningBriefGenerator::meetingSentence(const QList<FocusItem>& items,
                                               const QDateTime& now) const
{
    const QDateTime start = m_clock.startOfDay(now);
    const QDateTime end = m_clock.addHours(start, 48);
    QList<QDateTime> meetings;
    for (const FocusItem& item : items) {
        const auto& date = item.signal.meetingDate;
        if (date && *date >= start && *date < end)
            meetings.append(*date);
    }
    std::stable_sort(meetings.begin(), meetings.end());
    const qsizetype m = meetings.size();
    if (m == 0)
        return QStringLiteral("No meetings in the next 48 hours.");
    const QString first = formatTime(meetings.first());
    if (m == 1)
        return QStringLiteral("You have one meeting at ") + first + QLatin1Char('.');
    if (m <= 3)
        return QStringLiteral("You have %1 meetings, starting at %2.").arg(m).arg(first);
    return QStringLiteral("Busy schedule with %1 meetings coming up.").arg(m);
}

bool MorningBriefGenerator::anyUrgent(const QList<FocusItem>& items) const
{
    const QDateTime soon = m_clock.now().addSecs(kUrgentMeetingWindowSeconds);
    return std::any_of(items.begin(), items.end(), [&](const FocusItem& item) {
        const Signal& s = item.signal;
        return s.deadlineDate || (s.meetingDate && *s.meetingDate < soon);
    });
}

QString MorningBriefGenerator::slackSummary(const QList<FocusItem>& slackItems)
{
    if (slackItems.isEmpty())
        return {};
    QHash<QString, qsizetype> counts;
    for (const FocusItem& item : slackItems)
        ++counts[item.signal.accountEmail.value_or(QStringLiteral("Slack"))];
    if (counts.size() > 1) {
        QStringList pieces;
        for (const QString& key : byCountDescending(counts))
            pieces.append(QStringLiteral("%1 from %2").arg(counts.value(key)).arg(key));
        return QStringLiteral("Slack activity: ") + pieces.join(QStringLiteral(", ")) +
               QLatin1Char('.');
    }
    const QString w = counts.keys().first();
    qsizetype d = 0;
    qsizetype n = 0;
    for (const FocusItem& item : slackItems) {
        d += item.signal.isDM ? 1 : 0;
        n += item.signal.isDirectMention ? 1 : 0;
    }
    const QString dms = QString::number(d) + plural(QStringLiteral(" DM"), d);
    const QString mentions = QString::number(n) + plural(QStringLiteral(" mention"), n);
    if (d > 0 && n > 0)
        return w + QStringLiteral(" has ") + dms + QStringLiteral(" and ") + mentions +
               QLatin1Char('.');
    if (d > 0)
        return dms + QStringLiteral(" waiting on ") + w + QLatin1Char('.');
    if (n > 0)
        return mentions + QStringLiteral(" on ") + w + QLatin1Char('.');
    return QStringLiteral("Slack is where the action is.");
}

QString MorningBriefGenerator::accountBreakdown(const QList<FocusItem>& items)
{
    const auto groups = itemsByAccount(items);
    const QStringList accounts = accountsByItemCount(items);
    if (!groups || accounts.isEmpty())
        return {};
    QStringList pieces;
    for (const QString& account : accounts) {
        const QList<FocusItem> group = groups->value(account);
        const qsizetype count = group.size();
        if (count == 0)
            continue;
        // An account is named after the service its items come from, not assumed to be mail,
        // and one without a name after that service alone.
        const QString label = accountLabel(account, group.first().signal.source);
        pieces.append(
            QString::number(count) +
            (count == 1 ? QStringLiteral(" item from ") : QStringLiteral(" items from ")) + label);
    }
    if (pieces.isEmpty())
        return {};
    if (pieces.size() == 1)
        return pieces.first() + QLatin1Char('.');
    if (pieces.size() == 2)
        return pieces.first() + QStringLiteral(" and ") + pieces.last() + QLatin1Char('.');
    const QString last = pieces.takeLast();
    return pieces.join(QStringLiteral(", ")) + QStringLiteral(", and ") + last + QLatin1Char('.');
}

QString MorningBriefGenerator::formatTime(const QDateTime& t) const
{
    return text::shortTime(m_clock.local(t).time());
}

} // namespace ovra
