#include "MainWindowModel.h"

#include "AccountManager.h"
#include "Async.h"
#include "AttentionEngine.h"
#include "Log.h"
#include "NavDestination.h"
#include "NotificationCenter.h"
#include "NotificationRouter.h"

#include <QVariantMap>
#include <utility>

namespace ovra {
MainWindowModel::MainWindowModel(AttentionEngine& engine, NotificationCenter& center,
                                 UserDefaults& defaults, const Clock& clock,
                                 SystemEvents& systemEvents, TodayStartup today, Timing timing,
                                 QObject* parent)
    : QObject(parent), m_engine(engine), m_today(std::move(today)), m_timing(timing),
      m_appState(defaults, clock, systemEvents, timing.minimumWelcomeDuration),
      m_currentDestination(rawValue(NavDestination::today))
{
    connect(&center, &NotificationCenter::posted, this,
            [this](const QString& name, const QVariant& payload) {
                if (name == NotificationRouter::kShowEveningReport)
                    setCurrentDestination(rawValue(NavDestination::evening));
                // A click on a reminder opens the note it was made from.
                if (name == NotificationRouter::kReminderTapped) {
                    m_reminderToOpen =
                        payload.toMap().value(NotificationRouter::kReminderIdKey).toString();
                    setCurrentDestination(rawValue(NavDestination::notes));
                    Q_EMIT reminderTapped();
                }
            });
}

MainWindowModel::~MainWindowModel()
{
    m_lifetime.cancel();
}

void MainWindowModel::setCurrentDestination(const QString& requested)
{
    if (!navDestinationFromRaw(requested))
        return;
    // A destination whose screen is not built yet would show a blank window.
    const bool hasScreen = m_screens.isEmpty() || m_screens.contains(requested);
    const QString destination = hasScreen ? requested : rawValue(NavDestination::today);
    if (destination == m_currentDestination)
        return;
    m_currentDestination = destination;
    Q_EMIT currentDestinationChanged();
}

void MainWindowModel::setScreens(const QStringList& screens)
{
    if (screens == m_screens)
        return;
    m_screens = screens;
    Q_EMIT screensChanged();
    setCurrentDestination(m_currentDestination);
}

void MainWindowModel::setShowingMenu(bool showing)
{
    if (showing == m_showingMenu)
        return;
    m_showingMenu = showing;
    Q_EMIT showingMenuChanged();
}

QVariantList MainWindowModel::destinations() const
{
    QVariantList rows;
    for (const NavDestination destination : allNavDestinations()) {
        rows.append(QVariantMap{{QStringLiteral("title"), rawValue(destination)},
                                {QStringLiteral("symbol"), symbolName(destination)},
                                {QStringLiteral("supporting"), isSupporting(destination)}});
    }
    return rows;
}

void MainWindowModel::start()
{
    if (m_started)
        return;
    m_started = true;
    // The engine's status texts of a sync reach the welcome overlay while this window lives.
    connect(&m_engine, &AttentionEngine::syncStatusChanged, &m_appState,
            &AppStateManager::setSyncStatus);
    startupLoad();
}

QCoro::Task<> MainWindowModel::startupLoad()
{
    const CancelToken life = m_lifetime;
    if (!co_await async::sleep(m_timing.firstLoadDelay, life))
        co_return;
    if (m_today.load) {
        co_await m_today.load();
        if (life.isCancelled())
            co_return;
        if (m_today.isEmpty()) {
            if (!co_await async::sleep(m_timing.emptyListDelay, life))
                co_return;
            co_await m_today.syncAndLoad();
            if (life.isCancelled())
                co_return;
        }
    }
    m_appState.markSyncComplete();
}

QString MainWindowModel::takeReminderToOpen()
{
    return std::exchange(m_reminderToOpen, QString());
}

void MainWindowModel::skipWelcome()
{
    log::info(QStringLiteral("AppStateManager"), QStringLiteral("User skipped welcome screen"));
    m_appState.dismissWelcome();
}

QString MainWindowModel::welcomeName() const
{
    if (!m_googleAccounts || m_googleAccounts->googleAccounts().isEmpty())
        return {};
    const std::optional<QString> email = m_googleAccounts->googleAccounts().first().email;
    return email ? welcomeName(*email).value_or(QString()) : QString();
}

std::optional<QString> MainWindowModel::welcomeName(const QString& email)
{
    const QString local = email.section(QLatin1Char('@'), 0, 0);
    if (local.isEmpty() || !local.front().isLetter())
        return std::nullopt;
    const QString first = local.section(QLatin1Char('.'), 0, 0);
    return first.left(1).toUpper() + first.mid(1);
}

} // namespace ovra
