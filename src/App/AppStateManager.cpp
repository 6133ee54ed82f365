#include "AppStateManager.h"

#include "Clock.h"
#include "Log.h"
#include "SystemEvents.h"
#include "UserDefaults.h"

#include <QTimer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppStateManager");

// Whether this process has shown the cold-start overlay (a later dashboard after signing out
// and in again does not show it).
bool g_coldStartShown = false;

} // namespace

AppStateManager::AppStateManager(UserDefaults& defaults, const Clock& clock, SystemEvents& events,
                                 std::chrono::milliseconds minimumWelcomeDuration, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock),
      m_minimumWelcomeDuration(minimumWelcomeDuration)
{
    if (!g_coldStartShown) {
        g_coldStartShown = true;
        m_shouldShowWelcome = true;
        m_welcomeShownAt = m_clock.now();
        log::info(kComponent, QStringLiteral("Cold start - showing welcome screen"));
    }
    for (auto signal :
         {&SystemEvents::woke, &SystemEvents::sessionBecameActive, &SystemEvents::screenUnlocked})
        connect(&events, signal, this, &AppStateManager::handleWake);
}

void AppStateManager::resetColdStartForTesting()
{
    g_coldStartShown = false;
}

void AppStateManager::setSyncStatus(const QString& status)
{
    if (status == m_syncStatus)
        return;
    m_syncStatus = status;
    Q_EMIT syncStatusChanged();
}

void AppStateManager::setShouldShowWelcome(bool show)
{
    if (show == m_shouldShowWelcome)
        return;
    m_shouldShowWelcome = show;
    Q_EMIT shouldShowWelcomeChanged();
}

void AppStateManager::handleWake()
{
    const double last = m_defaults.real(kLastActiveKey).value_or(0);
    const double now = double(m_clock.now().toMSecsSinceEpoch()) / 1000.0;
    const double away = now - last;
    const bool show = last == 0 || away > double(kColdStartThreshold.count());
    setShouldShowWelcome(show);
    if (show)
        m_welcomeShownAt = m_clock.now();
    log::info(kComponent, QStringLiteral("Wake after %1 min - %2")
                              .arg(qint64(away / 60))
                              .arg(show ? QStringLiteral("showing welcome")
                                        : QStringLiteral("skipping welcome")));
}

void AppStateManager::markSyncComplete()
{
    setSyncStatus(QStringLiteral("Ready"));
    if (!m_isSyncComplete) {
        m_isSyncComplete = true;
        Q_EMIT isSyncCompleteChanged();
    }
    if (!m_welcomeShownAt)
        return;
    const qint64 shownFor = m_welcomeShownAt->msecsTo(m_clock.now());
    const qint64 remaining = m_minimumWelcomeDuration.count() - shownFor;
    if (remaining <= 0) {
        dismissWelcome();
        return;
    }
    QTimer::singleShot(remaining, this, &AppStateManager::dismissWelcome);
}

void AppStateManager::dismissWelcome()
{
    setShouldShowWelcome(false);
    m_defaults.setDouble(kLastActiveKey, double(m_clock.now().toMSecsSinceEpoch()) / 1000.0);
}

QString AppStateManager::greeting(const QString& userName) const
{
    return greeting(m_clock.local(m_clock.now()).time().hour(), userName);
}

QString AppStateManager::greeting(int hour, const QString& userName)
{
    QString words;
    if (hour >= 5 && hour <= 11)
        words = QStringLiteral("Good morning");
    else if (hour >= 12 && hour <= 16)
        words = QStringLiteral("Good afternoon");
    else if (hour >= 17 && hour <= 21)
        words = QStringLiteral("Good evening");
    else
        words = QStringLiteral("Welcome back");
    return userName.isEmpty() ? words : words + QStringLiteral(", ") + userName;
}

} // namespace ovra
