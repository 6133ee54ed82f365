#pragma once

#include "ChatMessage.h"
#include "CompletedItem.h"

namespace ovra {

class Clock;

/// The messages that ask for the evening reflection over the day's completed items.
class ReflectionPrompt
{
public:
    explicit ReflectionPrompt(const Clock& clock);

    /// [system, user] listing `items` in their order with their completion times.
    ChatMessages buildReflectionMessages(const QList<CompletedItem>& items) const;

private:
    const Clock& m_clock;
};

} // namespace ovra
