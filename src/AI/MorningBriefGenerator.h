#pragma once

#include "FocusItem.h"
#include "SignalSource.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ovra {

class Clock;

/// A brief of the Today list written by rules, without any AI service; also the account
/// labelling that the AI brief prompt shares.
class MorningBriefGenerator
{
public:
    explicit MorningBriefGenerator(const Clock& clock);

    /// At most four sentences about `items`, as of `now`.
    QString generate(const QList<FocusItem>& items, const QDateTime& now) const;

    static QString shortSourceName(SignalSource source);
    static QString organizationName(const QString& domain);
    static QString accountLabel(const std::optional<QString>& email, SignalSource source);
    static bool hasMultipleAccounts(const QList<FocusItem>& items);
    /// Absent unless the items come from more than one account; items without an account go
    /// under "Unknown".
    static std::optional<QHash<QString, QList<FocusItem>>>
    itemsByAccount(const QList<FocusItem>& items);
    /// Account e-mails, most items first.
    static QStringList accountsByItemCount(const QList<FocusItem>& items);
    /// Public personal mail services: their addresses get a "Personal" label.
    static const QStringList& consumerMailDomains();

private:
    static QString slackSummary(const QList<FocusItem>& slackItems);
    static QString accountBreakdown(const QList<FocusItem>& items);
    QString formatTime(const QDateTime& t) const;
    QString meetingSentence(const QList<FocusItem>& items, const QDateTime& now) const;
    bool anyUrgent(const QList<FocusItem>& items) const;

    const Clock& m_clock;
};

} // namespace ovra
