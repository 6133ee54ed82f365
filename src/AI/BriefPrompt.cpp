#include "BriefPrompt.h"

#include "Clock.h"
#include "MorningBriefGenerator.h"

#include <QSet>
#include <algorithm>

namespace ovra {

struct BriefPrompt::Digest
{
    QString periodWord;
    QString briefKind;
    bool multipleAccounts = false;
    QList<FocusItem> slackItems;
    qsizetype workspaceCount = 0;
    qsizetype meetings = 0;
    qsizetype emails = 0;
    qsizetype awaiting = 0;
    qsizetype slackDMs = 0;
    qsizetype slackMentions = 0;
};

namespace {

const QString kSystemBody = QStringLiteral(
    " that helps the user understand what STILL NEEDS their attention today. Be warm but "
    "professional. Focus on what matters most.\n"
    "\n"
    "IMPORTANT: These are PENDING items that still need attention - do NOT say items are "
    "\"completed\" or \"addressed\". Only describe what's upcoming or needs action.");

const QString kMultiAccount = QStringLiteral(
    "\n\nMULTI-ACCOUNT EMAIL: The user has multiple email accounts connected. When mentioning "
    "email items, subtly attribute them by account using friendly labels (e.g., \"From Acme "
    "Gmail: 2 emails need attention\"). Never expose full email addresses.");

QString number(qsizetype n)
{
    return QString::number(n);
}

} // namespace

BriefPrompt::BriefPrompt(const Clock& clock) : m_clock(clock) {}

QHash<QString, QList<FocusItem>> BriefPrompt::slackItemsByWorkspace(const QList<FocusItem>& items)
{
    QHash<QString, QList<FocusItem>> groups;
    for (const FocusItem& item : items)
        groups[item.signal.accountEmail.value_or(QStringLiteral("Slack"))].append(item);
    return groups;
}

bool BriefPrompt::isMeeting(const FocusItem& item, const QDateTime& from, const QDateTime& to)
{
    const auto& date = item.signal.meetingDate;
    return date && *date > from && *date < to;
}

BriefPrompt::Digest BriefPrompt::digest(const QList<FocusItem>& items) const
{
    Digest d;
    const QDateTime now = m_clock.now();
    const int hour = m_clock.local(now).time().hour();
    if (hour < 12) {
        d.periodWord = QStringLiteral("morning");
        d.briefKind = QStringLiteral("morning brief");
    } else if (hour < 17) {
        d.periodWord = QStringLiteral("afternoon");
        d.briefKind = QStringLiteral("afternoon update");
    } else {
        d.periodWord = QStringLiteral("evening");
        d.briefKind = QStringLiteral("evening summary");
    }
    d.multipleAccounts = MorningBriefGenerator::hasMultipleAccounts(items);
    const QDateTime end = m_clock.addDays(m_clock.startOfDay(now), 1);
    QSet<QString> workspaces;
    for (const FocusItem& item : items) {
        const Signal& s = item.signal;
        d.meetings += isMeeting(item, now, end) ? 1 : 0;
        d.emails += s.source == SignalSource::gmail ? 1 : 0;
        d.awaiting += s.requiresResponse ? 1 : 0;
        if (s.source != SignalSource::slack)
            continue;
        d.slackItems.append(item);
        d.slackDMs += s.isDM ? 1 : 0;
        d.slackMentions += s.isDirectMention ? 1 : 0;
        if (s.accountEmail)
            workspaces.insert(*s.accountEmail);
    }
    d.workspaceCount = workspaces.size();
    return d;
}

ChatMessages BriefPrompt::buildBriefMessages(const QList<FocusItem>& items) const
{
    const Digest d = digest(items);
    QString instruction = QStringLiteral("Based on this data about PENDING items, write a brief "
                                         "2-3 sentence ") +
                          d.periodWord +
                          QStringLiteral(" summary. Describe what still needs attention - never "
                                         "say things are completed or addressed.");
    if (d.multipleAccounts)
        instruction += QStringLiteral(" When multiple email accounts are involved, mention which "
                                      "account items come from using the friendly labels "
                                      "provided.");
    if (d.workspaceCount >= 2)
        instruction += QStringLiteral(" When multiple Slack workspaces are involved, group "
                                      "mentions by workspace name.");
    return {ChatMessage::system(systemMessage(d)),
            ChatMessage::user(instruction + QStringLiteral("\n\n") + dataText(items, d))};
}

QString BriefPrompt::systemMessage(const Digest& d)
{
    QString text = QStringLiteral("You are a concise productivity assistant. Write a 2-3 "
                                  "sentence ") +
                   d.briefKind + kSystemBody;
    if (d.multipleAccounts)
        text += kMultiAccount;
    if (!d.slackItems.isEmpty()) {
        text += QStringLiteral("\n\nSLACK: The user has Slack connected. Slack items are "
                               "@mentions or direct messages that require attention. ");
        text += d.workspaceCount > 1
                    ? QStringLiteral("Multiple workspaces are connected - attribute items by "
                                     "workspace name.")
                    : QStringLiteral("Mention Slack naturally in the summary.");
    }
    return text;
}

QString BriefPrompt::dataText(const QList<FocusItem>& items, const Digest& d)
{
    QString text = QStringLiteral("PENDING items that still need attention:\n");
    text += QStringLiteral("- ") + number(d.meetings) + QStringLiteral(" upcoming meeting(s)\n");
    text += QStringLiteral("- ") + number(d.emails) + QStringLiteral(" email(s) to review\n");
    if (!d.slackItems.isEmpty())
        text += QStringLiteral("- ") + number(d.slackItems.size()) +
                QStringLiteral(" Slack item(s): ") + number(d.slackDMs) +
                QStringLiteral(" DM(s), ") + number(d.slackMentions) +
                QStringLiteral(" @mention(s)\n");
    text += QStringLiteral("- ") + number(d.awaiting) +
            QStringLiteral(" item(s) awaiting your response\n");
    text += QStringLiteral("- ") + number(items.size()) +
            QStringLiteral(" total items needing attention\n\n");
    if (d.multipleAccounts)
        text += accountSection(items);
    if (d.workspaceCount >= 2)
        text += workspaceSection(d.slackItems);
    if (!items.isEmpty())
        text += priorities(items, d.multipleAccounts);
    return text;
}

QString BriefPrompt::accountSection(const QList<FocusItem>& items)
{
    const auto groups = MorningBriefGenerator::itemsByAccount(items);
    if (!groups)
        return {};
    QString text = QStringLiteral("Items by email account:\n");
    for (const QString& account : MorningBriefGenerator::accountsByItemCount(items)) {
        const QList<FocusItem> group = groups->value(account);
        if (group.isEmpty() || group.first().signal.source != SignalSource::gmail)
            continue;
        text += QStringLiteral("- ") +
                MorningBriefGenerator::accountLabel(account, SignalSource::gmail) +
                QStringLiteral(": ") + number(group.size()) + QStringLiteral(" item(s)\n");
    }
    return text + QLatin1Char('\n');
}

QString BriefPrompt::workspaceSection(const QList<FocusItem>& slackItems)
{
    const auto groups = slackItemsByWorkspace(slackItems);
    QStringList names = groups.keys();
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return groups.value(a).size() > groups.value(b).size();
    });
    QString text = QStringLiteral("Slack by workspace:\n");
    for (const QString& name : names) {
        const QList<FocusItem>& group = groups[name];
        const auto dms = std::count_if(group.begin(), group.end(),
                                       [](const FocusItem& i) { return i.signal.isDM; });
        const auto mentions = std::count_if(group.begin(), group.end(), [](const FocusItem& i) {
            return i.signal.isDirectMention;
        });
        text += QStringLiteral("- ") + name + QStringLiteral(": ") + number(group.size()) +
                QStringLiteral(" item(s) (") + number(dms) + QStringLiteral(" DM, ") +
                number(mentions) + QStringLiteral(" mention)\n");
    }
    return text + QLatin1Char('\n');
}

QString BriefPrompt::priorities(const QList<FocusItem>& items, bool multipleAccounts)
{
    QString text = QStringLiteral("Top priorities to address:\n");
    for (const FocusItem& item : items.mid(0, 3)) {
        const Signal& s = item.signal;
        QString suffix;
        if (s.accountEmail && s.source == SignalSource::slack)
            suffix = QStringLiteral(" [") + *s.accountEmail + QLatin1Char(']');
        else if (s.accountEmail && multipleAccounts)
            suffix = QStringLiteral(" [") +
                     MorningBriefGenerator::accountLabel(s.accountEmail, s.source) +
                     QLatin1Char(']');
        text += QStringLiteral("- ") + s.title + QStringLiteral(" (") + rawValue(s.source) +
                QLatin1Char(')') + suffix + QLatin1Char('\n');
    }
    return text;
}

} // namespace ovra
