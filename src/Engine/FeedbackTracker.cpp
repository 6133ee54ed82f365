#include "FeedbackTracker.h"

#include "AppPaths.h"
#include "Clock.h"
#include "DamagedFile.h"
#include "FocusItem.h"
#include "Json.h"
#include "Log.h"
#include "SenderGraph.h"

#include <QFile>
#include <QJsonDocument>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("Feedback");

} // namespace

FeedbackTracker::FeedbackTracker(SenderGraph& senderGraph, QString filePath, const Clock& clock,
                                 std::chrono::milliseconds saveDelay)
    : m_filePath(std::move(filePath)), m_senderGraph(senderGraph), m_clock(clock),
      m_saver(saveDelay, [this] { saveEvents(); })
{
    loadEvents();
    pruneOldEvents();
}

FeedbackTracker::~FeedbackTracker()
{
    m_saver.flush();
}

void FeedbackTracker::recordSurfaced(const FocusItem& item, const QString& sender,
                                     std::optional<MessageIntent> intent)
{
    const QString signalId = item.signal.id();
    for (const FeedbackEvent& event : std::as_const(m_events)) {
        if (event.isOpen() && event.signalId == signalId)
            return;
    }
    m_events.append(FeedbackEvent{
        .id = QUuid::createUuid(),
        .signalId = signalId,
        .sender = sender,
        .intent = intent,
        .scoreWhenSurfaced = item.scoringBreakdown.finalScore,
        .surfacedAt = m_clock.now(),
    });
    m_senderGraph.recordSurfaced(sender);
    log::debug(kComponent, QStringLiteral("Recorded surfaced: %1 from %2")
                               .arg(signalId, SenderGraph::redactedKey(sender)));
    m_saver.schedule();
}

void FeedbackTracker::recordAction(const QString& signalId, UserAction action)
{
    const QDateTime now = m_clock.now();
    bool closed = false;
    for (FeedbackEvent& event : m_events) {
        if (!event.isOpen() || event.signalId != signalId)
            continue;
        event.action = action;
        event.actionAt = now;
        if (action == UserAction::ignored)
            m_senderGraph.recordIgnored(event.sender);
        closed = true;
    }
    if (!closed)
        return;
    log::debug(kComponent,
               QStringLiteral("Recorded %1: %2").arg(rawValue(action), redact::text(signalId)));
    m_saver.schedule();
}

void FeedbackTracker::markStaleAsIgnored()
{
    const QDateTime now = m_clock.now();
    const QDateTime cutoff = now.addSecs(-qint64(kStaleThresholdHours * 3600));
    int count = 0;
    for (FeedbackEvent& event : m_events) {
        if (!event.isOpen() || event.surfacedAt >= cutoff)
            continue;
        event.action = UserAction::ignored;
        event.actionAt = now;
        m_senderGraph.recordIgnored(event.sender);
        ++count;
    }
    if (count > 0) {
        log::info(kComponent, QStringLiteral("Marked %1 stale items as ignored").arg(count));
        m_saver.schedule();
    }
}

void FeedbackTracker::clearAllData()
{
    m_events.clear();
    if (QFile::exists(m_filePath)) {
        QFile file(m_filePath);
        if (file.remove())
            log::info(kComponent, QStringLiteral("Deleted feedback file on sign out"));
        else
            log::error(kComponent,
                       QStringLiteral("Failed to delete file: %1").arg(file.errorString()));
    }
    log::info(kComponent, QStringLiteral("Cleared all feedback data"));
}

void FeedbackTracker::loadEvents()
{
    if (!QFile::exists(m_filePath))
        return;
    QFile file(m_filePath);
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw DecodeError({}, file.errorString());
        m_events = json::decodeArray<FeedbackEvent>(json::parseArray(file.readAll()),
                                                    &FeedbackEvent::fromJson);
        log::info(kComponent, QStringLiteral("Loaded %1 events").arg(m_events.size()));
    } catch (const DecodeError& e) {
        log::error(kComponent, QStringLiteral("Failed to load: %1 (%2)").arg(e.message, e.path));
        file.close();
        moveDamagedFileAside(m_filePath, kComponent);
    }
}

void FeedbackTracker::pruneOldEvents()
{
    const QDateTime cutoff = m_clock.now().addSecs(-qint64(kRetentionDays) * 86400);
    const qsizetype removed = m_events.removeIf(
        [&cutoff](const FeedbackEvent& event) { return event.surfacedAt < cutoff; });
    if (removed > 0) {
        log::info(kComponent, QStringLiteral("Pruned %1 old events").arg(removed));
        m_saver.schedule();
    }
}

void FeedbackTracker::saveEvents()
{
    QJsonArray array;
    for (const FeedbackEvent& event : std::as_const(m_events))
        array.append(event.toJson());
    const QString error = DebouncedSaver::writeAtomically(
        m_filePath, QJsonDocument(array).toJson(QJsonDocument::Indented));
    if (error.isEmpty())
        log::debug(kComponent, QStringLiteral("Saved %1 events").arg(m_events.size()));
    else
        log::error(kComponent, QStringLiteral("Failed to save: %1").arg(error));
}

} // namespace ovra
