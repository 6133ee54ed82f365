#include "ConnectedAccountGroups.h"

#include "AccountsViewModel.h"
#include "ServiceRegistry.h"

namespace ovra {

ConnectedAccountGroups::ConnectedAccountGroups(const AccountsViewModel& accounts, QObject* parent)
    : KeyedListModel(parent), m_accounts(accounts)
{
    connect(&m_accounts, &AccountsViewModel::connectedAccountsChanged, this,
            &ConnectedAccountGroups::rebuild);
    rebuild();
}

void ConnectedAccountGroups::rebuild()
{
    // Services whose accounts are added here first, then those added elsewhere.
    QList<const ServiceDescriptor*> order;
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        if (service.offered)
            order.append(&service);
    }
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        if (!service.offered)
            order.append(&service);
    }
    QList<Group> next;
    const QList<ConnectedAccount>& rows = m_accounts.connectedAccounts();
    for (const ServiceDescriptor* service : order) {
        // A row belongs to the group only when its provider is the group's own.
        const AccountProvider provider{service->id, service->name, service->icon};
        const QVariantMap look = AccountsViewModel::providerLook(service->id);
        QVariantList accounts;
        for (const ConnectedAccount& row : rows) {
            if (row.provider != provider)
                continue;
            accounts.append(QVariantMap{{QStringLiteral("accountId"), row.id},
                                        {QStringLiteral("providerId"), row.provider.id},
                                        {QStringLiteral("providerName"), row.provider.name},
                                        {QStringLiteral("email"), row.email},
                                        {QStringLiteral("look"), look}});
        }
        if (!accounts.isEmpty())
            next.append({service->groupTitle, service->id, accounts});
    }
    replaceRows(m_groups, std::move(next), [](const Group& g) { return g.providerId; });
}

int ConnectedAccountGroups::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant ConnectedAccountGroups::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Group& group = m_groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return group.title;
    case ProviderIdRole:
        return group.providerId;
    case AccountsRole:
        return group.accounts;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectedAccountGroups::roleNames() const
{
    return {{TitleRole, "title"}, {ProviderIdRole, "providerId"}, {AccountsRole, "accounts"}};
}

} // namespace ovra
