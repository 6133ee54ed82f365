#include "MessagesSource.h"

#include "Clock.h"
#include "Log.h"
#include "MessagesFeatureStatus.h"
#include "MessagesIndex.h"
#include "MessagesRead.h"
#include "MessagesService.h"
#include "SignalSourceError.h"

#include <QCoro/QCoroFuture>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("MessagesSource");

} // namespace

MessagesSource::MessagesSource(MessagesService& service)
    : m_service(service), m_extractor(service.clock())
{}

bool MessagesSource::isConnected() const
{
    const MessagesSyncState& state = m_service.index().syncState();
    return state.isEnabled && state.hasUserConsent;
}

QCoro::Task<QList<Signal>> MessagesSource::fetchSignals()
{
    if (!isConnected()) {
        m_syncStatus = SyncStatus::disabled();
        throw SignalSourceError::notConnected();
    }
    m_syncStatus = SyncStatus::syncing();
    QFuture<MessagesRead> reading =
        readRecentMessages(m_service.databasePath(), m_service.clock(), m_service.names());
    const MessagesRead read = co_await reading;
    QString failure;
    switch (read.status.kind()) {
    case LocalFeatureStatus::Kind::ready:
        break;
    case LocalFeatureStatus::Kind::noAccess:
        // What the feature's panel says too: on this system the file is the user's to fix.
        failure = MessagesFeatureStatus(LocalFeatureStatus::Kind::noAccess).displayText();
        break;
    case LocalFeatureStatus::Kind::schemaChanged:
        failure = QStringLiteral("Database format changed");
        break;
    default:
        failure = read.status.message().isEmpty() ? kMessagesReadFailedText : read.status.message();
        break;
    }
    if (!failure.isEmpty()) {
        m_syncStatus = SyncStatus::error(failure);
        log::info(kComponent, QStringLiteral("Connection failed: ") + failure);
        throw SignalSourceError::notConnected();
    }
    const QList<MessageTask> tasks = m_extractor.extractTasks(read.recent, kTaskLimit);
    m_lastSyncDate = m_service.clock().now();
    m_syncStatus = SyncStatus::ok();
    log::info(kComponent, QStringLiteral("Extracted %1 actionable messages from %2 recent")
                              .arg(tasks.size())
                              .arg(read.recent.size()));
    QList<Signal> out;
    out.reserve(tasks.size());
    for (const MessageTask& task : tasks)
        out.append(convertToSignal(task));
    co_return out;
}

Signal MessagesSource::convertToSignal(const MessageTask& task)
{
    const LocalMessage& message = task.message;
    Signal signal;
    signal.key = DecisionKey{SignalSource::message, QStringLiteral("local"), message.conversationId,
                             message.id};
    signal.source = SignalSource::message;
    switch (task.taskType) {
    case MessageTaskType::request:
        signal.title = QStringLiteral("Request from ") + message.senderDisplay;
        break;
    case MessageTaskType::question:
        signal.title = QStringLiteral("Question from ") + message.senderDisplay;
        break;
    case MessageTaskType::followUp:
        signal.title = QStringLiteral("Follow up with ") + message.senderDisplay;
        break;
    }
    signal.snippet = message.text;
    signal.timestamp = message.timestamp;
    signal.participants = {message.senderDisplay};
    signal.isDirectMention = true;
    signal.isDM = message.isDirectMessage;
    signal.requiresResponse = task.taskType != MessageTaskType::followUp;
    signal.sourceId = message.id;
    signal.sourceThreadId = message.conversationId;
    return signal;
}

} // namespace ovra
