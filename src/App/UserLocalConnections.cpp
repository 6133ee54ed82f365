#include "UserLocalConnections.h"

#include "Async.h"
#include "LocalAccessManager.h"
#include "Log.h"
#include "Sqlite.h"
#include "UserDataFolder.h"
#include "UserDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("UserLocalConnections");
/// The names of the sources connected when the user's data on this machine was last wiped.
const QString kConnectedKey = QStringLiteral("ovra_local_connections_at_sign_out");

QCoro::Task<> connectAgain(LocalAccessManager* manager)
{
    co_await manager->requestAccess();
}

} // namespace

// Added to, never cut: a wipe run again after one that stopped short finds them disconnected
// already, and the note of the first one stands until the user's next session takes it.
void UserLocalConnections::keepFor(const QString& userId)
{
    if (userId.isEmpty() || !QDir(UserDataFolder::folderOf(userId)).exists())
        return;
    try {
        UserDefaults settings(UserDataFolder::settingsFileOf(userId));
        QJsonArray connected =
            QJsonDocument::fromJson(settings.data(kConnectedKey).value_or(QByteArray())).array();
        for (const Source& source : m_sources)
            if (source.manager->isConnected() && !connected.contains(source.name))
                connected.append(source.name);
        if (connected.isEmpty())
            return;
        settings.tryTransaction(kComponent, [&] {
            settings.setData(kConnectedKey,
                             QJsonDocument(connected).toJson(QJsonDocument::Compact));
        });
    } catch (const SqliteError& e) {
        log::error(kComponent, QStringLiteral("The user's connected sources are not noted: ") +
                                   QString::fromUtf8(e.what()));
    }
}

// The note is taken once: a session that ends without a wipe leaves none to act on later, when
// the user may have disconnected meanwhile.
void UserLocalConnections::giveBack()
{
    const auto note = m_userDefaults.data(kConnectedKey);
    if (!note)
        return;
    const QJsonArray names = QJsonDocument::fromJson(*note).array();
    m_userDefaults.tryTransaction(kComponent, [&] { m_userDefaults.remove(kConnectedKey); });
    for (const Source& source : m_sources) {
        LocalAccessManager& manager = *source.manager;
        if (!names.contains(source.name) || manager.isConnected())
            continue;
        manager.checkAuthorizationStatus();
        // Without the machine's consent nothing is asked for now: the user connects from
        // Settings, as the first time.
        if (manager.authorizationStatus() != EventStore::AuthorizationStatus::FullAccess)
            continue;
        log::info(kComponent, QStringLiteral("Connecting again: ") + source.name);
        async::spawn(&manager, connectAgain(&manager), QStringLiteral("Local connection"));
    }
}

} // namespace ovra
