#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

namespace ovra::text {

/// The first `count` user-perceived characters (grapheme clusters) of `s`.
QString graphemePrefix(const QString& s, int count);
/// Number of grapheme clusters in `s`.
int graphemeCount(const QString& s);
/// `s` when it has at most `limit` grapheme clusters, else its first `limit` - 3 and "...".
QString shortened(const QString& s, int limit);
/// Equality after Unicode NFC normalisation.
bool nfcEquals(const QString& a, const QString& b);
/// `time` in the locale's short time style, without seconds even where that style has them.
QString shortTime(const QTime& time, const QLocale& locale = QLocale());
/// `moment` in the locale's short date-and-time style, without seconds.
QString shortDateTime(const QDateTime& moment, const QLocale& locale = QLocale());
/// `date` in the locale's medium style: its long style without the weekday and with the
/// month's short name ("Mar 5, 2024", "5. März 2024", "2024年3月5日").
QString mediumDate(const QDate& date, const QLocale& locale = QLocale());
/// How far `when` is from `now` in its largest whole unit: "3 minutes ago", "in 2 days";
/// abbreviated: "3 min. ago", "in 2 days".
QString relativeTime(const QDateTime& when, const QDateTime& now, bool abbreviated);

} // namespace ovra::text
