#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

namespace ovra {

/// Runs a save once, `interval` after the last schedule(); a burst of changes is one write. A
/// save still pending runs when the application quits, and when the owner calls flush() from
/// its destructor.
class DebouncedSaver
{
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{2000};

    DebouncedSaver(std::chrono::milliseconds interval, std::function<void()> save);

    /// Restarts the wait; the save reads the state when it runs, not now.
    void schedule();
    bool isPending() const { return m_timer.isActive(); }
    /// Runs a pending save now; nothing when none is pending.
    void flush();

    /// Writes `bytes` to `path` so readers see the old file or the whole new one, never a
    /// partial one. Returns an error text, empty on success.
    static QString writeAtomically(const QString& path, const QByteArray& bytes);

private:
    std::function<void()> m_save;
    QTimer m_timer;
};

} // namespace ovra
