#include "MessageTaskExtractor.h"

#include "Clock.h"
#include "Text.h"

#include <QStringList>
#include <algorithm>

namespace ovra {
namespace {

const QStringList kRequestPatterns = {
    QStringLiteral("can you"),     QStringLiteral("could you"), QStringLiteral("would you"),
    QStringLiteral("will you"),    QStringLiteral("please"),    QStringLiteral("need you to"),
    QStringLiteral("want you to"), QStringLiteral("send me"),   QStringLiteral("get me"),
    QStringLiteral("bring me"),    QStringLiteral("show me"),   QStringLiteral("let me know"),
    QStringLiteral("tell me"),     QStringLiteral("give me"),   QStringLiteral("help me"),
    QStringLiteral("help with"),
};
const QStringList kQuestionPatterns = {
    QStringLiteral("are you"),        QStringLiteral("do you"),       QStringLiteral("have you"),
    QStringLiteral("will you"),       QStringLiteral("would you"),    QStringLiteral("can we"),
    QStringLiteral("should we"),      QStringLiteral("shall we"),     QStringLiteral("what time"),
    QStringLiteral("when can"),       QStringLiteral("when will"),    QStringLiteral("when are"),
    QStringLiteral("where are"),      QStringLiteral("where should"), QStringLiteral("how about"),
    QStringLiteral("what about"),     QStringLiteral("is it ok"),     QStringLiteral("is that ok"),
    QStringLiteral("does that work"),
};
const QStringList kUrgentPatterns = {
    QStringLiteral("asap"),       QStringLiteral("urgent"),    QStringLiteral("immediately"),
    QStringLiteral("right away"), QStringLiteral("today"),     QStringLiteral("tonight"),
    QStringLiteral("tomorrow"),   QStringLiteral("this week"), QStringLiteral("by end of day"),
    QStringLiteral("eod"),        QStringLiteral("before"),    QStringLiteral("don't forget"),
    QStringLiteral("reminder"),   QStringLiteral("remind me"), QStringLiteral("deadline"),
    QStringLiteral("due"),
};
const QStringList kCommitmentPatterns = {
    QStringLiteral("i'll"),      QStringLiteral("i will"),          QStringLiteral("let's"),
    QStringLiteral("we should"), QStringLiteral("don't forget to"), QStringLiteral("remember to"),
    QStringLiteral("make sure"), QStringLiteral("be sure to"),      QStringLiteral("call me"),
    QStringLiteral("text me"),   QStringLiteral("email me"),        QStringLiteral("get back to"),
    QStringLiteral("follow up"),
};
const QStringList kExclusionPatterns = {
    QStringLiteral("lol"),          QStringLiteral("haha"),
    QStringLiteral("\U0001F602"),   QStringLiteral("\U0001F60A"),
    QStringLiteral("\U0001F44D"),   QStringLiteral("ok"),
    QStringLiteral("okay"),         QStringLiteral("k"),
    QStringLiteral("sure"),         QStringLiteral("yes"),
    QStringLiteral("no"),           QStringLiteral("yeah"),
    QStringLiteral("nope"),         QStringLiteral("thanks"),
    QStringLiteral("thank you"),    QStringLiteral("thx"),
    QStringLiteral("good morning"), QStringLiteral("good night"),
    QStringLiteral("gm"),           QStringLiteral("gn"),
    QStringLiteral("how are you"),  QStringLiteral("what's up"),
    QStringLiteral("hey"),          QStringLiteral("hi"),
    QStringLiteral("hello"),
};

std::optional<QString> firstContained(const QString& text, const QStringList& phrases)
{
    for (const QString& phrase : phrases) {
        if (text.contains(phrase))
            return phrase;
    }
    return std::nullopt;
}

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
    for (const QString& phrase : kExclusionPatterns) {
        if (lower == phrase || (length < 20 && lower.contains(phrase)))
            return std::nullopt;
    }
    const std::optional<QString> urgent = firstContained(lower, kUrgentPatterns);

    MessageTaskType type;
    std::optional<QString> phrase;
    if ((phrase = firstContained(lower, kRequestPatterns))) {
        type = MessageTaskType::request;
    } else if (lower.contains(u'?') &&
               ((phrase = firstContained(lower, kQuestionPatterns)) || length >= 21)) {
        type = MessageTaskType::question;
    } else if ((phrase = firstContained(lower, kCommitmentPatterns))) {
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
