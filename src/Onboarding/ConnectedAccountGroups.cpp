#include "ConnectedAccountGroups.h"

#include "AccountsViewModel.h"

namespace ovra {

namespace {

struct GroupTitle
{
    const char* providerId;
    const char* title;
};

constexpr GroupTitle kGroups[] = {
    {"slack", "Slack Workspaces"},         {"notion", "Notion Workspaces"},
    {"linear", "Linear Organizations"},    {"outlook", "Outlook Accounts"},
    {"teams", "Teams Accounts"},           {"imap", "Email Accounts (IMAP)"},
    {"appleReminders", "Apple Reminders"}, {"appleCalendar", "Apple Calendar"},
    {"todoist", "Todoist Accounts"},       {"ticktick", "TickTick Accounts"},
    {"google", "Google Accounts"},
};

} // namespace

ConnectedAccountGroups::ConnectedAccountGroups(const AccountsViewModel& accounts, QObject* parent)
    : KeyedListModel(parent), m_accounts(accounts)
{
    connect(&m_accounts, &AccountsViewModel::connectedAccountsChanged, this,
            &ConnectedAccountGroups::rebuild);
    rebuild();
}

void ConnectedAccountGroups::rebuild()
{
    QList<Group> next;
    {
        const QList<ConnectedAccount>& rows = m_accounts.connectedAccounts();
        for (const GroupTitle& group : kGroups) {
            const QString providerId = QString::fromLatin1(group.providerId);
            // A row belongs to the group only when its provider is the group's own.
            const auto provider = AccountProvider::withId(providerId);
            QVariantList accounts;
            for (const ConnectedAccount& row : rows) {
                if (row.provider != *provider)
                    continue;
                accounts.append(QVariantMap{{QStringLiteral("accountId"), row.id},
                                            {QStringLiteral("providerId"), row.provider.id},
                                            {QStringLiteral("providerName"), row.provider.name},
                                            {QStringLiteral("email"), row.email}});
            }
            if (!accounts.isEmpty())
                next.append({QString::fromUtf8(group.title), providerId, accounts});
        }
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
