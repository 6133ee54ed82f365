#pragma once

#include "AppStateManager.h"
#include "CancelToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <optional>

namespace ovra {

class AccountManager;
class AttentionEngine;
class Clock;
class NotificationCenter;
class SystemEvents;
class UserDefaults;

/// The dashboard's state for the life of one main window: the welcome overlay, the screen
/// shown, whether the menu is open, and the start-up load that runs under the overlay.
class MainWindowModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppStateManager* appState READ appState CONSTANT)
    /// The raw value (title) of the screen shown.
    Q_PROPERTY(QString currentDestination READ currentDestination WRITE setCurrentDestination NOTIFY
                   currentDestinationChanged)
    Q_PROPERTY(bool showingMenu READ showingMenu WRITE setShowingMenu NOTIFY showingMenuChanged)
    /// The destinations that have a screen, as the window names them; the others stay on Today.
    Q_PROPERTY(QStringList screens READ screens WRITE setScreens NOTIFY screensChanged)
    /// The menu's rows: title, symbol and whether the row is a supporting one.
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
    Q_PROPERTY(QObject* todayViewModel READ todayViewModel CONSTANT)

public:
    /// The waits of the start-up load.
    struct Timing
    {
        std::chrono::milliseconds firstLoadDelay{2000};
        std::chrono::milliseconds emptyListDelay{3000};
        std::chrono::milliseconds minimumWelcomeDuration = AppStateManager::kMinimumWelcomeDuration;
    };

    /// The Today list's start-up operations; until the Today screen is wired in they are
    /// unset and the start-up load only waits.
    struct TodayStartup
    {
        std::function<QCoro::Task<>()> load;
        std::function<QCoro::Task<>()> syncAndLoad;
        std::function<bool()> isEmpty;
        /// The Today screen's view model, kept for the window's life.
        QObject* viewModel = nullptr;
    };

    MainWindowModel(AttentionEngine& engine, NotificationCenter& center, UserDefaults& defaults,
                    const Clock& clock, SystemEvents& systemEvents, TodayStartup today,
                    Timing timing, QObject* parent = nullptr);
    ~MainWindowModel() override;

    AppStateManager* appState() { return &m_appState; }
    QString currentDestination() const { return m_currentDestination; }
    void setCurrentDestination(const QString& destination);
    bool showingMenu() const { return m_showingMenu; }
    void setShowingMenu(bool showing);
    QStringList screens() const { return m_screens; }
    /// Until the window names its screens every destination is taken as it comes.
    void setScreens(const QStringList& screens);
    QVariantList destinations() const;
    QObject* todayViewModel() const { return m_today.viewModel; }

    /// The window came on screen: status texts reach the overlay and the start-up load runs.
    Q_INVOKABLE void start();
    /// The overlay's Skip button.
    Q_INVOKABLE void skipWelcome();
    /// The reminder whose notification the user clicked, once; the Notes screen opens its note.
    Q_INVOKABLE QString takeReminderToOpen();
    /// The name the overlay greets: from the first Google account's address, when one exists.
    Q_INVOKABLE QString welcomeName() const;
    /// Where welcomeName() finds the first Google account; without it the overlay greets no one.
    void setGoogleAccounts(const AccountManager* accounts) { m_googleAccounts = accounts; }

    /// The greeting name in an e-mail address: the local part up to its first ".", its first
    /// letter upper-cased; none when the local part is empty or starts with no letter.
    static std::optional<QString> welcomeName(const QString& email);

Q_SIGNALS:
    void currentDestinationChanged();
    void showingMenuChanged();
    void screensChanged();
    /// A reminder was clicked; takeReminderToOpen() names it.
    void reminderTapped();

private:
    QCoro::Task<> startupLoad();

    AttentionEngine& m_engine;
    TodayStartup m_today;
    const AccountManager* m_googleAccounts = nullptr;
    Timing m_timing;
    AppStateManager m_appState;
    QString m_currentDestination;
    QStringList m_screens;
    bool m_showingMenu = false;
    bool m_started = false;
    QString m_reminderToOpen;
    /// Cancelled when the window is discarded: its start-up steps stop at the next wait.
    CancelToken m_lifetime;
};

} // namespace ovra
