#pragma once

// The synthetic signals the engine benchmarks feed in: a spread of titles, ages, people,
// deadlines and meetings, the same for a given index.

#include "Signal.h"

#include <QDateTime>
#include <QTimeZone>
#include <iterator>

namespace ovra::bench {

constexpr int kSignals = 10000;
inline const QDateTime kNow = QDateTime(QDate(2025, 3, 14), QTime(14, 0), QTimeZone::utc());

inline const char* const kTitles[] = {
    "Re: quarterly numbers",
    "Can you review the contract?",
    "Lunch tomorrow?",
    "Weekly digest: your saves",
    "Following up on the invoice",
    "Flash sale ends tonight",
    "Design sync",
    "FYI: notes from the offsite",
    "Thanks, got it",
    "Your package could not be delivered",
};

/// Signal number `i` of `source` in `account`, without snippet, domain or bulk marks.
inline Signal benchSignal(int i, SignalSource source, const QString& account)
{
    Signal s;
    s.source = source;
    s.key = {source, account, QStringLiteral("id-%1").arg(i), std::nullopt};
    s.title = QString::fromLatin1(kTitles[i % std::size(kTitles)]);
    s.timestamp = kNow.addSecs(-qint64(i % 72) * 1800);
    s.participants = {QStringLiteral("person%1@example%2.com").arg(i % 50).arg(i % 7)};
    s.isDM = i % 5 == 0;
    s.isDirectMention = i % 7 == 0;
    s.requiresResponse = i % 3 == 0;
    if (i % 6 == 0)
        s.deadlineDate = kNow.addSecs(qint64(i % 96 - 24) * 3600);
    if (source == SignalSource::calendar || source == SignalSource::appleCalendar)
        s.meetingDate = kNow.addSecs(qint64(i % 120 - 10) * 1800);
    s.sourceId = s.key.primaryId;
    return s;
}

} // namespace ovra::bench
