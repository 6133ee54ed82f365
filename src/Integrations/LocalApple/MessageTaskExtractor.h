#pragma once

#include "MessageTask.h"

#include <QList>

namespace ovra {

class Clock;

/// Picks the requests, questions and follow-ups out of recent incoming direct messages by
/// fixed phrase lists. Pure: no files, no services, no state between calls.
class MessageTaskExtractor
{
public:
    explicit MessageTaskExtractor(const Clock& clock);

    /// Tasks of the messages of the last 7 days, walked in the given order until `limit` are
    /// found, then sorted by priority and time, newest first.
    QList<MessageTask> extractTasks(const QList<LocalMessage>& messages, int limit) const;
    /// The task one message holds, if any (whatever its sender or age).
    std::optional<MessageTask> extractTask(const LocalMessage& message) const;

private:
    const Clock& m_clock;
};

} // namespace ovra
