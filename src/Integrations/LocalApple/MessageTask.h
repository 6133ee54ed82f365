#pragma once

#include "LocalMessage.h"

#include <QDateTime>
#include <optional>

namespace ovra {

enum class MessageTaskType
{
    request,
    question,
    followUp,
};

enum class MessageTaskPriority
{
    low = 0,
    normal = 1,
    high = 2,
};

/// A message that asks something of the user, with the phrase that decided.
struct MessageTask
{
    QString id;
    LocalMessage message;
    MessageTaskType taskType = MessageTaskType::request;
    MessageTaskPriority priority = MessageTaskPriority::normal;
    std::optional<QString> matchedPattern;
    QDateTime extractedAt;
};

} // namespace ovra
