#pragma once

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <optional>

namespace ovra {

class Clock;
class SystemEvents;
class UserDefaults;

/// Decides when the welcome overlay shows (the first dashboard of the process, and a return
/// after a long absence) and when it goes, and keeps its status line.
class AppStateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shouldShowWelcome READ shouldShowWelcome NOTIFY shouldShowWelcomeChanged)
    Q_PROPERTY(QString syncStatus READ syncStatus WRITE setSyncStatus NOTIFY syncStatusChanged)
    Q_PROPERTY(bool isSyncComplete READ isSyncComplete NOTIFY isSyncCompleteChanged)

public:
    /// Seconds since 1970 of the last dismissal.
    static inline const QString kLastActiveKey = QStringLiteral("lastActiveTimestamp");
    /// An absence longer than this shows the overlay again on a wake.
    static constexpr std::chrono::seconds kColdStartThreshold{7200};
    /// The overlay stays at least this long before a finished sync closes it.
    static constexpr std::chrono::milliseconds kMinimumWelcomeDuration{30'000};

    /// Follows `events` (wake, session active again, screen unlocked) for its whole life.
    AppStateManager(UserDefaults& defaults, const Clock& clock, SystemEvents& events,
                    std::chrono::milliseconds minimumWelcomeDuration = kMinimumWelcomeDuration,
                    QObject* parent = nullptr);

    bool shouldShowWelcome() const { return m_shouldShowWelcome; }
    QString syncStatus() const { return m_syncStatus; }
    void setSyncStatus(const QString& status);
    bool isSyncComplete() const { return m_isSyncComplete; }
    std::optional<QDateTime> welcomeShownAt() const { return m_welcomeShownAt; }

    /// A wake, an unlock or the session becoming active again.
    void handleWake();
    /// The start-up load has finished: "Ready", and the overlay closes once it has been shown
    /// for the minimum duration.
    void markSyncComplete();
    Q_INVOKABLE void dismissWelcome();

    /// The greeting for the clock's current hour, with the name when there is one.
    Q_INVOKABLE QString greeting(const QString& userName) const;
    static QString greeting(int hour, const QString& userName);

    /// Forgets that this process showed the cold-start overlay.
    static void resetColdStartForTesting();

Q_SIGNALS:
    void shouldShowWelcomeChanged();
    void syncStatusChanged();
    void isSyncCompleteChanged();

private:
    void setShouldShowWelcome(bool show);

    UserDefaults& m_defaults;
    const Clock& m_clock;
    std::chrono::milliseconds m_minimumWelcomeDuration;
    bool m_shouldShowWelcome = false;
    QString m_syncStatus = QStringLiteral("Preparing...");
    bool m_isSyncComplete = false;
    std::optional<QDateTime> m_welcomeShownAt;
};

} // namespace ovra
