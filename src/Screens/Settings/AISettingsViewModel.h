#pragma once

#include <QObject>
#include <QTimer>

namespace ovra {

class AIServiceManager;
class Clock;
class SummaryCache;
class UserDefaults;

/// The AI block of the settings: the summaries switch, the connection status the manager
/// holds and the summaries left today.
class AISettingsViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    /// "connected", "invalidKey", "rateLimited", "notConfigured" or "networkError".
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY connectionStatusChanged)
    /// Follows the day's requests while the screen is open, and starts again at midnight.
    Q_PROPERTY(qint64 remainingToday READ remainingToday NOTIFY remainingTodayChanged)

public:
    AISettingsViewModel(AIServiceManager& manager, SummaryCache& cache,
                        const UserDefaults& defaults, const Clock& clock,
                        QObject* parent = nullptr);

    bool isEnabled() const;
    /// Stored by the manager under "ai_enabled" at once.
    void setEnabled(bool enabled);
    QString statusKind() const;
    QString statusText() const;
    /// The daily limit less today's summaries, never below 0.
    qint64 remainingToday() const;

Q_SIGNALS:
    void isEnabledChanged();
    void connectionStatusChanged();
    void remainingTodayChanged();

private:
    void scheduleNextDay();

    AIServiceManager& m_manager;
    SummaryCache& m_cache;
    const UserDefaults& m_defaults;
    const Clock& m_clock;
    QTimer m_nextDay;
};

} // namespace ovra
