#include "UpdateManager.h"

#include "Log.h"
#include "Updater.h"
#include "UrlOpener.h"

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("UpdateManager");
// The updater's own reports.
const QString kDelegate = QStringLiteral("UpdaterDelegate");

QString describe(const AppcastItem& item)
{
    return item.displayVersion + QStringLiteral(" (build: ") + item.version + QLatin1Char(')');
}

} // namespace

UpdateManager::UpdateManager(Updater& updater, UrlOpener& browser, QObject* parent)
    : QObject(parent), m_updater(updater), m_browser(browser)
{
    connect(&m_updater, &Updater::validUpdateFound, this, &UpdateManager::onUpdateFound);
    connect(&m_updater, &Updater::aborted, this,
            [](const QString& error) { log::error(kDelegate, QStringLiteral("Error: ") + error); });
    connect(&m_updater, &Updater::noUpdateFound, this, [](const QString& reason) {
        log::info(kDelegate, QStringLiteral("No update found: ") + reason);
    });
    connect(&m_updater, &Updater::appcastLoaded, this, [](const QList<AppcastItem>& items) {
        log::info(kDelegate, QStringLiteral("Loaded appcast with %1 items").arg(items.size()));
        for (const AppcastItem& item : items)
            log::info(kDelegate, QStringLiteral("  - ") + describe(item));
    });
    // Everything is connected before the first check can report.
    if (const std::optional<QString> error = m_updater.start())
        log::error(kComponent, QStringLiteral("Failed to start updater: ") + *error);
    else
        log::info(kComponent, QStringLiteral("Updater started"));
}

QString UpdateManager::message() const
{
    if (!m_availableVersion)
        return QStringLiteral("A new version is ready to install");
    return QStringLiteral("Version ") + *m_availableVersion +
           QStringLiteral(" is ready to install");
}

void UpdateManager::dismissUpdate()
{
    setUpdateAvailable(false);
    log::info(kComponent, QStringLiteral("User dismissed update notification"));
}

void UpdateManager::openReleasePage()
{
    log::info(kComponent, QStringLiteral("Opening the release page"));
    m_browser.openLink(m_releasePage);
}

void UpdateManager::onUpdateFound(const AppcastItem& item)
{
    log::info(kDelegate, QStringLiteral("Found valid update: ") + describe(item));
    std::optional<QString> version;
    if (!item.displayVersion.isEmpty())
        version = item.displayVersion;
    if (m_availableVersion != version || m_releasePage != item.link) {
        m_availableVersion = version;
        m_releasePage = item.link;
        Q_EMIT availableVersionChanged();
    }
    setUpdateAvailable(true);
    log::info(kComponent, QStringLiteral("Update found: version ") +
                              version.value_or(QStringLiteral("unknown")));
}

void UpdateManager::setUpdateAvailable(bool available)
{
    if (m_updateAvailable == available)
        return;
    m_updateAvailable = available;
    Q_EMIT updateAvailableChanged();
}

} // namespace ovra
