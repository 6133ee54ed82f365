#include "AppleMailSource.h"

#include "AppleMailManager.h"
#include "AppleMailRead.h"
#include "Clock.h"
#include "Log.h"
#include "SignalSourceError.h"

#include <QCoro/QCoroFuture>
#include <QUrl>
#include <algorithm>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleMailSource");
constexpr int kFetchLimit = 100;

const QStringList kActionPhrases = {
    QStringLiteral("can you"), QStringLiteral("could you"), QStringLiteral("would you"),
    QStringLiteral("please"),  QStringLiteral("need your"), QStringLiteral("need you"),
    QStringLiteral("urgent"),  QStringLiteral("asap"),      QStringLiteral("action required"),
    QStringLiteral("respond"), QStringLiteral("reply"),     QStringLiteral("feedback"),
    QStringLiteral("review"),  QStringLiteral("approve"),   QStringLiteral("confirm"),
};
const QStringList kPromotionalKeywords = {
    QStringLiteral("sale"),          QStringLiteral("% off"),        QStringLiteral("discount"),
    QStringLiteral("deal"),          QStringLiteral("limited time"), QStringLiteral("act now"),
    QStringLiteral("expires"),       QStringLiteral("unsubscribe"),  QStringLiteral("newsletter"),
    QStringLiteral("weekly digest"), QStringLiteral("marketing"),    QStringLiteral("promo"),
    QStringLiteral("offer"),
};
const QStringList kPromotionalSenderMarkers = {
    QStringLiteral("mailchimp"), QStringLiteral("sendgrid"), QStringLiteral("marketing"),
    QStringLiteral("noreply"),   QStringLiteral("no-reply"), QStringLiteral("notifications"),
    QStringLiteral("updates@"),  QStringLiteral("news@"),    QStringLiteral("info@"),
};
const QStringList kNoReplyMarkers = {
    QStringLiteral("noreply"),        QStringLiteral("no-reply"), QStringLiteral("donotreply"),
    QStringLiteral("notifications@"), QStringLiteral("updates@"), QStringLiteral("alerts@"),
    QStringLiteral("team@"),          QStringLiteral("support@"), QStringLiteral("help@"),
};

bool containsAny(const QString& text, const QStringList& entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&text](const QString& entry) { return text.contains(entry); });
}

std::optional<QUrl> messageUrl(const std::optional<QString>& messageId)
{
    if (!messageId)
        return std::nullopt;
    QString id = *messageId;
    while (id.startsWith(u'<') || id.startsWith(u'>'))
        id.remove(0, 1);
    while (id.endsWith(u'<') || id.endsWith(u'>'))
        id.chop(1);
    // Host-safe percent-encoding: the at sign and every other delimiter become escapes.
    const QByteArray encoded = QUrl::toPercentEncoding(id, "!$&'()*+,;=");
    const QUrl url(QStringLiteral("message://") + QString::fromLatin1(encoded));
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

} // namespace

AppleMailSource::AppleMailSource(AppleMailManager& manager) : m_manager(manager) {}

QCoro::Task<QList<Signal>> AppleMailSource::fetchSignals()
{
    const LocalFeatureStatus::Kind kind = m_manager.status().kind();
    if (!m_manager.syncState().isEnabled ||
        (kind != LocalFeatureStatus::Kind::ready && kind != LocalFeatureStatus::Kind::syncing)) {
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
        failure = QStringLiteral("Full Disk Access required");
        m_syncStatus = SyncStatus::needsReauth();
        break;
    case LocalFeatureStatus::Kind::schemaChanged:
        failure = QStringLiteral("Database format changed");
        m_syncStatus = SyncStatus::error(failure);
        break;
    default:
        failure = kMailReadFailedText;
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
    return subject.contains(u'?') || containsAny(subject, kActionPhrases) || message.isFlagged;
}

bool AppleMailSource::isPromotional(const LocalMailMessage& message)
{
    return containsAny(message.subject.toLower(), kPromotionalKeywords) ||
           containsAny(message.senderAddress.toLower(), kPromotionalSenderMarkers);
}

bool AppleMailSource::isBulkSender(const LocalMailMessage& message)
{
    return containsAny(message.senderAddress.toLower(), kNoReplyMarkers);
}

} // namespace ovra
