#pragma once

#include "LocalEvent.h"
#include "LocalReminder.h"

#include <QList>
#include <QStringList>
#include <QTimeZone>
#include <memory>
#include <optional>

struct icalcomponent_impl;

namespace ovra {

struct RulePositions;

/// One .ics file of a calendar folder, read and written with libical.
class ICalendarFile
{
public:
    /// What the file's items are read against.
    struct Context
    {
        LocalCalendar calendar;
        /// Zone of floating times and all-day dates.
        QTimeZone zone;
        /// The user's own addresses (without "mailto:"), matched case-insensitively.
        QStringList ownAddresses;
    };

    /// Parses the file; nullopt when it cannot be read or holds no calendar data.
    static std::optional<ICalendarFile> load(const QString& path);
    /// The same for `bytes` already read; `path` is where changes are written.
    static std::optional<ICalendarFile> parse(const QByteArray& bytes, const QString& path);

    ICalendarFile(ICalendarFile&&) noexcept;
    ICalendarFile& operator=(ICalendarFile&&) noexcept;
    ~ICalendarFile();

    /// Every occurrence overlapping [start, end), recurring events expanded, cancelled ones left
    /// out, ordered by start. Remembers where counted rules stood, for the next query; like
    /// libical's own reads, not for two threads at once.
    QList<LocalEvent> events(const Context& context, const QDateTime& start,
                             const QDateTime& end) const;
    /// Every task of the file (recurrence overrides aside).
    QList<LocalReminder> reminders(const Context& context) const;
    /// Marks the task `identifier` completed at `when` and replaces the file atomically.
    /// False with `error` set when the task is missing or the file cannot be written safely.
    bool markCompleted(const QString& identifier, const QDateTime& when, QString* error);

private:
    struct Free
    {
        void operator()(icalcomponent_impl* component) const;
    };
    ICalendarFile(QString path, icalcomponent_impl* root);
    QString fallbackIdentifier() const;

    QString m_path;
    std::unique_ptr<icalcomponent_impl, Free> m_root;
    std::unique_ptr<RulePositions> m_positions;
};

} // namespace ovra
