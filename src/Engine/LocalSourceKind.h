#pragma once

namespace ovra {

/// The single sources of this machine.
enum class LocalSourceKind
{
    messages,
    appleReminders,
    appleCalendar,
    appleMail,
};

} // namespace ovra
