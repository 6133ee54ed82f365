#pragma once

#include "DebouncedSaver.h"
#include "SenderProfile.h"

#include <QHash>
#include <QString>
#include <chrono>

namespace ovra {

class Clock;
struct Signal;

/// Per-sender history (surfaced and ignored counts) behind the scorer's sender multiplier,
/// kept in a JSON file saved shortly after the last change.
class SenderGraph
{
public:
    SenderGraph(QString filePath, const Clock& clock,
                std::chrono::milliseconds saveDelay = DebouncedSaver::kDefaultInterval);
    /// Writes a save still pending.
    ~SenderGraph();

    /// The one name of a signal's sender: first participant when it holds "@", else "@" and
    /// the sender domain, else the first participant, else "unknown"; lower-cased.
    static QString senderKey(const Signal& signal);
    /// A sender key fit for a log line.
    static QString redactedKey(const QString& key);

    void recordSurfaced(const QString& sender);
    void recordIgnored(const QString& sender);
    /// The stored profile, or a fresh one for the key (not stored).
    SenderProfile profile(const QString& sender) const;
    /// Sign-out: forgets every profile and removes the file.
    void clearAllData();

    int profileCount() const { return int(m_profiles.size()); }
    bool isSavePending() const { return m_saver.isPending(); }

private:
    static QString normalise(const QString& sender);
    SenderProfile& touch(const QString& key);
    void loadProfiles();
    void saveProfiles();

    QHash<QString, SenderProfile> m_profiles;
    const QString m_filePath;
    const Clock& m_clock;
    DebouncedSaver m_saver;
};

} // namespace ovra
