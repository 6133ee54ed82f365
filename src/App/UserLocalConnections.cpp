#include "UserLocalConnections.h"

#include "Async.h"
#include "LocalAccessManager.h"
#include "Log.h"
#include "UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("UserLocalConnections");
/// The names of the sources connected when the user's last session ended.
const QString kConnectedKey = QStringLiteral("ovra_local_connections_at_sign_out");

QCoro::Task<> connectAgain(LocalAccessManager* manager)
{
    co_await manager->requestAccess();
}

} // namespace

void UserLocalConnections::keep()
{
    QJsonArray connected;
    for (const Source& source : m_sources)
        if (source.manager->isConnected())
            connected.append(source.name);
    m_userDefaults.tryTransaction(kComponent, [&] {
        if (connected.isEmpty())
            m_userDefaults.remove(kConnectedKey);
        else
            m_userDefaults.setData(kConnectedKey,
                                   QJsonDocument(connected).toJson(QJsonDocument::Compact));
    });
}

// The note is taken once: a session that ends without a sign-out leaves none to act on later,
// when the user may have disconnected meanwhile.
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
