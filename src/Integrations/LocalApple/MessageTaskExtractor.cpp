#include "MessageTaskExtractor.h"

#include "Clock.h"
#include "PhraseList.h"
#include "Text.h"

#include <algorithm>

namespace ovra {
namespace {

const PhraseList kRequestPatterns(
    QStringLiteral("can you|could you|would you|will you|please|need you to|want you to|send me|"
                   "get me|bring me|show me|let me know|tell me|give me|help me|help with"));
const PhraseList kQuestionPatterns(
    QStringLiteral("are you|do you|have you|will you|would you|can we|should we|shall we|"
                   "what time|when can|when will|when are|where are|where should|how about|"
                   "what about|is it ok|is that ok|does that work"));
const PhraseList kUrgentPatterns(
    QStringLiteral("asap|urgent|immediately|right away|today|tonight|tomorrow|this week|"
                   "by end of day|eod|before|don't forget|reminder|remind me|deadline|due"));
const PhraseList kCommitmentPatterns(
    QStringLiteral("i'll|i will|let's|we should|don't forget to|remember to|make sure|be sure to|"
                   "call me|text me|email me|get back to|follow up"));
// Small talk and acknowledgements, emoji included.
const PhraseList kExclusionPatterns(
    QStringLiteral("lol|haha|\U0001F602|\U0001F60A|\U0001F44D|ok|okay|k|sure|yes|no|yeah|nope|"
                   "thanks|thank you|thx|good morning|good night|gm|gn|how are you|what's up|"
                   "hey|hi|hello"));

} // namespace

MessageTaskExtractor::MessageTaskExtractor(const Clock& clock) : m_clock(clock) {}

QList<MessageTask> MessageTaskExtractor::extractTasks(const QList<LocalMessage>& messages,
                                                      int limit) const
{
    const QDateTime cutoff = m_clock.addDays(m_clock.now(), -7);
    QList<MessageTask> tasks;
    for (const LocalMessage& message : messages) {
        if (tasks.size() >= limit)
            break;
        if (message.timestamp <= cutoff || message.isFromMe || !message.isDirectMessage)
            continue;
        if (std::optional<MessageTask> task = extractTask(message))
            tasks.append(std::move(*task));
    }
    std::stable_sort(tasks.begin(), tasks.end(), [](const MessageTask& a, const MessageTask& b) {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return a.message.timestamp > b.message.timestamp;
    });
    return tasks;
}

std::optional<MessageTask> MessageTaskExtractor::extractTask(const LocalMessage& message) const
{
    const QString lower = message.text.toLower();
    const qsizetype length = text::graphemeCount(lower);
    if (length < 11)
        return std::nullopt;
    if (kExclusionPatterns.isOneOf(lower) || (length < 20 && kExclusionPatterns.anyIn(lower)))
        return std::nullopt;
    const std::optional<QString> urgent = kUrgentPatterns.firstIn(lower);

    MessageTaskType type;
    std::optional<QString> phrase;
    if ((phrase = kRequestPatterns.firstIn(lower))) {
        type = MessageTaskType::request;
    } else if (lower.contains(u'?') &&
               ((phrase = kQuestionPatterns.firstIn(lower)) || length >= 21)) {
        type = MessageTaskType::question;
    } else if ((phrase = kCommitmentPatterns.firstIn(lower))) {
        type = MessageTaskType::followUp;
    } else {
        return std::nullopt;
    }
    MessageTask task;
    task.id = QStringLiteral("msg-task-") + message.id;
    task.message = message;
    task.taskType = type;
    task.priority = urgent ? MessageTaskPriority::high : MessageTaskPriority::normal;
    task.matchedPattern = urgent ? urgent : phrase;
    task.extractedAt = m_clock.now();
    return task;
}

} // namespace ovra
