#pragma once

#include "DebouncedSaver.h"
#include "FeedbackEvent.h"

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace ovra {

class Clock;
class SenderGraph;
struct FocusItem;

/// Log of the items put in front of the user; tells the sender graph about each surfaced item
/// and each one left untouched for a day.
class FeedbackTracker
{
public:
    static constexpr int kRetentionDays = 30;
    static constexpr double kStaleThresholdHours = 24.0;

    /// Loads the file and drops events older than the retention period.
    FeedbackTracker(SenderGraph& senderGraph, QString filePath, const Clock& clock,
                    std::chrono::milliseconds saveDelay = DebouncedSaver::kDefaultInterval);
    /// Writes a save still pending.
    ~FeedbackTracker();

    /// Opens an event for the item unless one is open already. `sender` is the signal's
    /// SenderGraph::senderKey().
    void recordSurfaced(const FocusItem& item, const QString& sender,
                        std::optional<MessageIntent> intent);
    /// Closes the signal's open event with what the user did with it. An `ignored` counts
    /// against the sender as the stale rule does; the other actions leave the sender alone.
    void recordAction(const QString& signalId, UserAction action);
    /// Closes every open event surfaced more than a day ago as `ignored`.
    void markStaleAsIgnored();
    /// Sign-out: empties the log and removes the file (the sender graph is cleared apart).
    void clearAllData();

    const QList<FeedbackEvent>& events() const { return m_events; }
    bool isSavePending() const { return m_saver.isPending(); }

private:
    void loadEvents();
    void pruneOldEvents();
    void saveEvents();

    QList<FeedbackEvent> m_events;
    const QString m_filePath;
    SenderGraph& m_senderGraph;
    const Clock& m_clock;
    DebouncedSaver m_saver;
};

} // namespace ovra
