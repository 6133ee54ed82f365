#pragma once

#include "ChatMessage.h"
#include "FocusItem.h"

#include <QHash>

namespace ovra {

class Clock;

/// The messages that ask for the AI morning brief: a digest of the pending focus items with
/// per-account and per-workspace sections, worded for the time of day.
class BriefPrompt
{
public:
    explicit BriefPrompt(const Clock& clock);

    /// [system, user] for `items` in list order, as of the clock's now.
    ChatMessages buildBriefMessages(const QList<FocusItem>& items) const;

    /// Workspace text (the account e-mail, else "Slack") -> its items in list order.
    static QHash<QString, QList<FocusItem>> slackItemsByWorkspace(const QList<FocusItem>& items);
    /// True when the item's meeting lies strictly between `from` and `to`.
    static bool isMeeting(const FocusItem& item, const QDateTime& from, const QDateTime& to);

private:
    struct Digest;

    Digest digest(const QList<FocusItem>& items) const;
    static QString systemMessage(const Digest& d);
    static QString dataText(const QList<FocusItem>& items, const Digest& d);
    static QString accountSection(const QList<FocusItem>& items);
    static QString workspaceSection(const QList<FocusItem>& slackItems);
    static QString priorities(const QList<FocusItem>& items, bool multipleAccounts);

    const Clock& m_clock;
};

} // namespace ovra
