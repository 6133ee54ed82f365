#pragma once

#include "AccountsViewModel.h"
#include "KeyedListModel.h"

#include <QVariantList>

namespace ovra {

/// The connect step's list: the accounts of each provider under the group's title, in a fixed
/// order of groups, only groups that hold an account. Follows the accounts model.
class ConnectedAccountGroups : public KeyedListModel
{
    Q_OBJECT
    Q_PROPERTY(AccountsViewModel* accounts READ accounts WRITE setAccounts NOTIFY accountsChanged)
public:
    enum Role
    {
        TitleRole = Qt::UserRole + 1,
        ProviderIdRole,
        /// The group's rows, each {accountId, providerId, providerName, email}.
        AccountsRole,
    };
    Q_ENUM(Role)

    explicit ConnectedAccountGroups(QObject* parent = nullptr);

    AccountsViewModel* accounts() const { return m_accounts; }
    void setAccounts(AccountsViewModel* accounts);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void accountsChanged();

private:
    struct Group
    {
        QString title;
        QString providerId;
        QVariantList accounts;

        friend bool operator==(const Group&, const Group&) = default;
    };

    void rebuild();

    AccountsViewModel* m_accounts = nullptr;
    QList<Group> m_groups;
};

} // namespace ovra
