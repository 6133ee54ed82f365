#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// The fourteen kinds of source; the raw value of each case is its name.
enum class SignalSource
{
    gmail,
    calendar,
    slack,
    message,
    notion,
    linear,
    outlook,
    teams,
    imap,
    appleReminders,
    appleCalendar,
    todoist,
    ticktick,
    appleMail,
};

QString rawValue(SignalSource source);
/// Exact, case-sensitive match against the raw values.
std::optional<SignalSource> signalSourceFromRawValue(const QString& raw);
/// User-facing name of the kind of source ("Email", "Calendar", ...).
QString displayName(SignalSource source);
/// Symbol name of the icon drawn for the kind of source.
QString iconName(SignalSource source);
/// Every case, in declaration order.
const QList<SignalSource>& allSignalSources();

} // namespace ovra
