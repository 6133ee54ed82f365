#include "SlackAccountsProvider.h"

#include "SlackAuthManager.h"

namespace ovra {

SlackAccountsProvider::SlackAccountsProvider(SlackAuthManager& manager) : m_manager(manager) {}

QList<ProviderAccount> SlackAccountsProvider::accounts() const
{
    QList<ProviderAccount> out;
    for (const SlackWorkspace& workspace : m_manager.workspaces()) {
        const bool refused = workspace.status == SlackWorkspace::WorkspaceStatus::needsReauth;
        out.append({workspace.id,
                    workspace.teamName,
                    workspace.userEmail,
                    workspace.addedAt,
                    refused ? GoogleAccountStatus::needsReauth : GoogleAccountStatus::ok,
                    {}});
    }
    return out;
}

QCoro::Task<bool> SlackAccountsProvider::connect(QString /*providerId*/)
{
    co_return co_await m_manager.connect();
}

std::optional<ConnectFailure> SlackAccountsProvider::connectFailure() const
{
    return m_manager.lastFailure();
}

QCoro::Task<> SlackAccountsProvider::disconnect(QString /*providerId*/, QUuid accountId)
{
    if (accountId.isNull())
        co_await m_manager.disconnectAll();
    else
        co_await m_manager.disconnect(accountId);
}

void SlackAccountsProvider::observeChanges(QObject* context, std::function<void()> onChange)
{
    QObject::connect(&m_manager, &SlackAuthManager::workspacesChanged, context,
                     [onChange = std::move(onChange)] { onChange(); });
}

} // namespace ovra
