#include "AppleMailSource.h"

#include "AppleMailFeatureStatus.h"
#include "AppleMailManager.h"
#include "AppleMailRead.h"
#include "Clock.h"
#include "Log.h"
#include "PhraseList.h"
#include "SignalSourceError.h"

#include <QCoro/QCoroFuture>
#include <QUrl>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleMailSource");
constexpr int kFetchLimit = 100;

const PhraseList kActionPhrases(
    QStringLiteral("can you|could you|would you|please|need your|need you|urgent|asap|"
                   "action required|respond|reply|feedback|review|approve|confirm"));
const PhraseList kPromotionalKeywords(
    QStringLiteral("sale|% off|discount|deal|limited time|act now|expires|unsubscribe|"
                   "newsletter|weekly digest|marketing|promo|offer"));
const PhraseList kPromotionalSenderMarkers(
    QStringLiteral("mailchimp|sendgrid|marketing|noreply|no-reply|notifications|updates@|news@|"
                   "info@"));
const PhraseList kNoReplyMarkers(
    QStringLiteral("noreply|no-reply|donotreply|notifications@|updates@|alerts@|team@|support@|"
                   "help@"));

std::optional<QUrl> messageUrl(const std::optional<QString>& messageId)
{
    if (!messageId)
        return std::nullopt;
    QString id = *messageId;
    while (id.startsWith(u'<') || id.startsWith(u'>'))
        id.remove(0, 1);
    while (id.endsWith(u'<') || id.endsWith(u'>'))
        id.chop(1);
    if (id.isEmpty())
        return std::nullopt;
    // An opaque link, as mail programs write them: "message://" would put the id in the host,
    // where the at sign of every real Message-ID makes the link invalid.
    const QByteArray encoded = QUrl::toPercentEncoding(u'<' + id + u'>', "@");
    const QUrl url(QStringLiteral("message:") + QString::fromLatin1(encoded), QUrl::StrictMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

} // namespace

AppleMailSource::AppleMailSource(AppleMailManager& manager) : m_manager(manager) {}

QCoro::Task<QList<Signal>> AppleMailSource::fetchSignals()
{
    if (!m_manager.isReadyToRead()) {
        m_syncStatus = SyncStatus::disabled();
        throw SignalSourceError::notConnected();
    }
    m_syncStatus = SyncStatus::syncing();
    const QDateTime now = m_manager.clock().now();
    if (m_cacheTimestamp && m_cacheTimestamp->secsTo(now) < kCacheSeconds &&
        !m_cachedMessages.isEmpty()) {
        log::info(kComponent,
                  QStringLiteral("Using cached messages (%1)").arg(m_cachedMessages.size()));
        m_syncStatus = SyncStatus::ok();
        co_return signalsOf(m_cachedMessages);
    }

    QFuture<AppleMailRead> reading =
        readAppleMail(m_manager.databasePath(), m_manager.clock(), m_manager.names(), kFetchLimit);
    const AppleMailRead read = co_await reading;
    QString failure;
    switch (read.status.kind()) {
    case LocalFeatureStatus::Kind::ready: {
        const QDateTime readAt = m_manager.clock().now();
        m_cachedMessages = read.messages;
        m_cacheTimestamp = readAt;
        m_lastSyncDate = readAt;
        m_syncStatus = SyncStatus::ok();
        log::info(kComponent,
                  QStringLiteral("Fetched %1 actionable emails").arg(read.messages.size()));
        co_return signalsOf(read.messages);
    }
    case LocalFeatureStatus::Kind::noAccess:
        // What the feature's panel says too: on this system the file is the user's to fix.
        failure = AppleMailFeatureStatus(LocalFeatureStatus::Kind::noAccess).displayText();
        m_syncStatus = SyncStatus::needsReauth();
        break;
    case LocalFeatureStatus::Kind::schemaChanged:
        failure = QStringLiteral("Database format changed");
        m_syncStatus = SyncStatus::error(failure);
        break;
    default:
        failure = read.status.message().isEmpty() ? kMailReadFailedText : read.status.message();
        m_syncStatus = SyncStatus::error(failure);
        break;
    }
    log::info(kComponent, QStringLiteral("Connection failed: ") + failure);
    throw SignalSourceError::notConnected();
}

QList<Signal> AppleMailSource::signalsOf(const QList<LocalMailMessage>& messages) const
{
    QList<Signal> out;
    out.reserve(messages.size());
    for (const LocalMailMessage& message : messages)
        out.append(makeSignal(message));
    return out;
}

Signal AppleMailSource::makeSignal(const LocalMailMessage& message)
{
    Signal signal;
    signal.key =
        DecisionKey{SignalSource::appleMail, QStringLiteral("local"), message.id, std::nullopt};
    signal.source = SignalSource::appleMail;
    signal.title = message.isFlagged && message.isRead
                       ? QStringLiteral("Flagged: ") + message.subject
                       : message.senderDisplay + QStringLiteral(": ") + message.subject;
    signal.snippet = message.snippet;
    signal.timestamp = message.timestamp;
    signal.participants = {message.senderDisplay};
    signal.url = messageUrl(message.messageId);
    signal.isDirectMention = true;
    signal.isDM = true;
    signal.requiresResponse = requiresResponse(message);
    signal.isPromotional = isPromotional(message);
    signal.isBulk = isBulkSender(message);
    const qsizetype at = message.senderAddress.lastIndexOf(u'@');
    if (at >= 0)
        signal.senderDomain = message.senderAddress.mid(at + 1).toLower();
    signal.sourceId = message.id;
    signal.sourceThreadId = message.conversationId;
    return signal;
}

bool AppleMailSource::requiresResponse(const LocalMailMessage& message)
{
    const QString subject = message.subject.toLower();
    return subject.contains(u'?') || kActionPhrases.anyIn(subject) || message.isFlagged;
}

bool AppleMailSource::isPromotional(const LocalMailMessage& message)
{
    return kPromotionalKeywords.anyIn(message.subject.toLower()) ||
           kPromotionalSenderMarkers.anyIn(message.senderAddress.toLower());
}

bool AppleMailSource::isBulkSender(const LocalMailMessage& message)
{
    return kNoReplyMarkers.anyIn(message.senderAddress.toLower());
}

} // namespace ovra
