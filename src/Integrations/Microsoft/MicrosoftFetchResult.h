#pragma once

#include "MSCalendarEvent.h"
#include "MSTeamsChat.h"
#include "OutlookMessage.h"

#include <QList>

namespace ovra {

/// What one Graph fetch of an account found.
struct MicrosoftFetchResult
{
    /// The unread messages, then the flagged ones that are not among them.
    QList<OutlookMessage> emails;
    /// The events of the next three days.
    QList<MSCalendarEvent> events;
    /// The most recently active chats; empty when the chat request failed.
    QList<MSTeamsChat> chats;
};

} // namespace ovra
