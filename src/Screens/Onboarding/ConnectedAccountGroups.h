#pragma once

#include "KeyedListModel.h"

#include <QVariantList>

namespace ovra {

class AccountsViewModel;

/// The connect step's list: the accounts of each provider under the group's title, in a fixed
/// order of groups, only groups that hold an account. Follows the accounts model.
class ConnectedAccountGroups : public KeyedListModel
{
    Q_OBJECT
public:
    enum Role
    {
        TitleRole = Qt::UserRole + 1,
        ProviderIdRole,
        /// The group's rows, each {accountId, providerId, providerName, email, look}.
        AccountsRole,
    };
    Q_ENUM(Role)

    explicit ConnectedAccountGroups(const AccountsViewModel& accounts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Group
    {
        QString title;
        QString providerId;
        QVariantList accounts;

        friend bool operator==(const Group&, const Group&) = default;
    };

    void rebuild();

    const AccountsViewModel& m_accounts;
    QList<Group> m_groups;
};

} // namespace ovra
