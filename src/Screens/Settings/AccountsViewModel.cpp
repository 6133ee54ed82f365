#include "AccountsViewModel.h"

#include "AccountProviderManager.h"
#include "Async.h"
#include "Clock.h"
#include "Log.h"
#include "NotificationCenter.h"

#include <QPointer>
#include <QQmlEngine>
#include <QSet>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("AccountsViewModel");
const QString kBullet = QStringLiteral(" \u2022 ");

/// Events after which a manager's list may have changed. Slack and Google sign-in events are
/// left out: their lists change through connect and disconnect here or the account events.
const QSet<QString>& changeEvents()
{
    static const QSet<QString> names{
        QStringLiteral("accountDidAdd"),
        QStringLiteral("accountDidRemove"),
        QStringLiteral("notionAuthDidConnect"),
        QStringLiteral("notionAuthDidDisconnect"),
        QStringLiteral("linearAuthDidConnect"),
        QStringLiteral("linearAuthDidDisconnect"),
        QStringLiteral("microsoftAuthDidConnect"),
        QStringLiteral("microsoftAuthDidDisconnect"),
        QStringLiteral("imapAccountsDidChange"),
        QStringLiteral("todoistAuthDidConnect"),
        QStringLiteral("todoistAuthDidDisconnect"),
        QStringLiteral("tickTickAuthDidConnect"),
        QStringLiteral("tickTickAuthDidDisconnect"),
        QStringLiteral("appleRemindersDidConnect"),
        QStringLiteral("appleRemindersDidDisconnect"),
        QStringLiteral("appleCalendarDidConnect"),
        QStringLiteral("appleCalendarDidDisconnect"),
    };
    return names;
}

bool isLocal(const QString& providerId)
{
    return providerId == QLatin1String("appleReminders") ||
           providerId == QLatin1String("appleCalendar");
}

/// The account UUID of a row built here: its id without the provider's prefix.
std::optional<QUuid> accountUuid(const ConnectedAccount& account)
{
    if (account.provider.id == QLatin1String("google"))
        return account.googleAccountId;
    const QString prefix = account.provider.id + QLatin1Char('-');
    if (!account.id.startsWith(prefix))
        return std::nullopt;
    const QUuid id = QUuid::fromString(QStringView(account.id).mid(prefix.size()));
    if (id.isNull())
        return std::nullopt;
    return id;
}

} // namespace

AccountsViewModel::AccountsViewModel(AccountManagers managers, NotificationCenter& center,
                                     const Clock& clock, TrackEvent track,
                                     WizardFactory makeIMAPWizard, QObject* parent)
    : KeyedListModel(parent), m_managers(managers), m_clock(clock), m_track(std::move(track)),
      m_makeIMAPWizard(std::move(makeIMAPWizard))
{
    loadConnectedAccounts();
    // Queued: the rebuild runs after the poster has finished its own change.
    QObject::connect(
        &center, &NotificationCenter::posted, this,
        [this](const QString& name) {
            if (changeEvents().contains(name))
                loadConnectedAccounts();
        },
        Qt::QueuedConnection);
    for (AccountProviderManager* manager :
         {m_managers.google, m_managers.slack, m_managers.notion, m_managers.linear,
          m_managers.microsoft, m_managers.imap, m_managers.appleReminders,
          m_managers.appleCalendar, m_managers.todoist, m_managers.ticktick}) {
        if (manager)
            manager->observeChanges(this, [this] { loadConnectedAccounts(); });
    }
}

void AccountsViewModel::setShowIMAPConnectionSheet(bool show)
{
    if (m_showIMAPConnectionSheet == show)
        return;
    m_showIMAPConnectionSheet = show;
    Q_EMIT showIMAPConnectionSheetChanged();
}

void AccountsViewModel::loadConnectedAccounts()
{
    QList<ConnectedAccount> rows = buildRows();
    const bool rowsChanged = rows != m_accounts;
    replaceRows(m_accounts, std::move(rows), [](const ConnectedAccount& a) { return a.id; });
    if (rowsChanged)
        Q_EMIT connectedAccountsChanged();
    QList<AccountProvider> available = buildAvailable();
    if (available != m_available) {
        m_available = std::move(available);
        Q_EMIT availableProvidersChanged();
    }
}

AccountProviderManager* AccountsViewModel::managerFor(const QString& providerId) const
{
    const QMap<QString, AccountProviderManager*> managers{
        {QStringLiteral("google"), m_managers.google},
        {QStringLiteral("slack"), m_managers.slack},
        {QStringLiteral("notion"), m_managers.notion},
        {QStringLiteral("linear"), m_managers.linear},
        {QStringLiteral("outlook"), m_managers.microsoft},
        {QStringLiteral("teams"), m_managers.microsoft},
        {QStringLiteral("imap"), m_managers.imap},
        {QStringLiteral("appleReminders"), m_managers.appleReminders},
        {QStringLiteral("appleCalendar"), m_managers.appleCalendar},
        {QStringLiteral("todoist"), m_managers.todoist},
        {QStringLiteral("ticktick"), m_managers.ticktick},
    };
    return managers.value(providerId);
}

QList<ConnectedAccount> AccountsViewModel::buildRows() const
{
    QList<ConnectedAccount> rows;
    for (const char* id : {"google", "slack", "notion", "linear"})
        appendRows(rows, QString::fromLatin1(id));
    appendMicrosoftRows(rows);
    appendRows(rows, QStringLiteral("imap"));
    appendLocalRow(rows, QStringLiteral("appleReminders"), QStringLiteral("Apple Reminders"));
    appendLocalRow(rows, QStringLiteral("appleCalendar"), QStringLiteral("Apple Calendar"));
    appendRows(rows, QStringLiteral("todoist"));
    appendRows(rows, QStringLiteral("ticktick"));
    return rows;
}

void AccountsViewModel::appendRows(QList<ConnectedAccount>& rows, const QString& providerId) const
{
    const AccountProviderManager* manager = managerFor(providerId);
    if (!manager)
        return;
    const AccountProvider provider = *AccountProvider::withId(providerId);
    const bool google = providerId == QLatin1String("google");
    for (const ProviderAccount& account : manager->accounts()) {
        ConnectedAccount row;
        row.id =
            providerId + QLatin1Char('-') + account.id.toString(QUuid::WithoutBraces).toUpper();
        row.provider = provider;
        row.email = account.detail ? account.name + kBullet + *account.detail : account.name;
        row.connectedAt = account.connectedAt;
        row.status = account.status;
        if (google)
            row.googleAccountId = account.id;
        rows.append(row);
    }
}

void AccountsViewModel::appendLocalRow(QList<ConnectedAccount>& rows, const QString& providerId,
                                       const QString& name) const
{
    const AccountProviderManager* manager = managerFor(providerId);
    const QList<ProviderAccount> connected =
        manager ? manager->accounts() : QList<ProviderAccount>{};
    if (connected.isEmpty())
        return;
    // A source that never synced shows the time of this rebuild.
    const QDateTime synced = connected.first().connectedAt;
    rows.append({providerId + QStringLiteral("-local"), *AccountProvider::withId(providerId), name,
                 synced.isValid() ? synced : m_clock.now(), std::nullopt, std::nullopt, false});
}

void AccountsViewModel::appendMicrosoftRows(QList<ConnectedAccount>& rows) const
{
    if (!m_managers.microsoft)
        return;
    for (const ProviderAccount& account : m_managers.microsoft->accounts()) {
        const QStringList services = account.services.value_or(
            QStringList{QStringLiteral("outlook"), QStringLiteral("teams")});
        for (const char* service : {"outlook", "teams"}) {
            const QString id = QString::fromLatin1(service);
            if (!services.contains(id))
                continue;
            rows.append(
                {id + QLatin1Char('-') + account.id.toString(QUuid::WithoutBraces).toUpper(),
                 *AccountProvider::withId(id), account.name, account.connectedAt, account.status,
                 std::nullopt, false});
        }
    }
}

QList<AccountProvider> AccountsViewModel::buildAvailable() const
{
    QList<AccountProvider> out;
    for (const char* id :
         {"slack", "notion", "linear", "outlook", "teams", "imap", "todoist", "ticktick"})
        out.append(*AccountProvider::withId(QString::fromLatin1(id)));
    for (const char* id : {"appleReminders", "appleCalendar"}) {
        const AccountProviderManager* manager = managerFor(QString::fromLatin1(id));
        if (!manager || manager->accounts().isEmpty())
            out.append(*AccountProvider::withId(QString::fromLatin1(id)));
    }
    return out;
}

QCoro::Task<> AccountsViewModel::connect(QString providerId)
{
    if (!AccountProvider::withId(providerId))
        co_return;
    if (providerId == QLatin1String("imap")) {
        m_track(QStringLiteral("imapFlowStarted"), {});
        setShowIMAPConnectionSheet(true);
        co_return;
    }
    AccountProviderManager* manager = managerFor(providerId);
    if (!manager)
        co_return;
    QPointer<AccountsViewModel> self(this);
    const bool connected = co_await manager->connect(providerId);
    if (!self)
        co_return;
    // A refused, cancelled or timed-out sign-in connected nothing, so nothing is reported.
    if (connected)
        m_track(QStringLiteral("accountConnected"), {{QStringLiteral("provider"), providerId}});
    loadConnectedAccounts();
}

QCoro::Task<> AccountsViewModel::disconnect(ConnectedAccount account)
{
    const QString providerId = account.provider.id;
    AccountProviderManager* manager = managerFor(providerId);
    if (!AccountProvider::withId(providerId) || !manager)
        co_return;
    QUuid id;
    if (!isLocal(providerId)) {
        // A row that names no account must not fall back to removing all of the provider's.
        const std::optional<QUuid> parsed = accountUuid(account);
        if (!parsed) {
            log::warning(kComponent, QStringLiteral("Row of ") + providerId +
                                         QStringLiteral(" names no account; nothing removed"));
            co_return;
        }
        id = *parsed;
    }
    QPointer<AccountsViewModel> self(this);
    co_await manager->disconnect(providerId, id);
    if (!self)
        co_return;
    m_track(QStringLiteral("accountDisconnected"), {{QStringLiteral("provider"), providerId}});
    loadConnectedAccounts();
}

QCoro::Task<> AccountsViewModel::reconnect(ConnectedAccount account)
{
    const QString providerId = account.provider.id;
    AccountProviderManager* manager = managerFor(providerId);
    const std::optional<QUuid> id = accountUuid(account);
    if (!manager || !id || account.status != GoogleAccountStatus::needsReauth)
        co_return;
    QPointer<AccountsViewModel> self(this);
    co_await manager->reconnect(providerId, *id);
    if (self)
        loadConnectedAccounts();
}

void AccountsViewModel::connectProvider(const QString& providerId)
{
    async::spawn(this, connect(providerId), QStringLiteral("connect ") + providerId);
}

void AccountsViewModel::disconnectAccount(const QString& accountId)
{
    for (const ConnectedAccount& account : m_accounts) {
        if (account.id == accountId) {
            async::spawn(this, disconnect(account),
                         QStringLiteral("disconnect ") + account.provider.id);
            return;
        }
    }
}

void AccountsViewModel::reconnectAccount(const QString& accountId)
{
    for (const ConnectedAccount& account : m_accounts) {
        if (account.id == accountId) {
            async::spawn(this, reconnect(account),
                         QStringLiteral("reconnect ") + account.provider.id);
            return;
        }
    }
}

QObject* AccountsViewModel::newIMAPConnectionViewModel() const
{
    QObject* wizard = m_makeIMAPWizard ? m_makeIMAPWizard() : nullptr;
    if (wizard)
        QQmlEngine::setObjectOwnership(wizard, QQmlEngine::JavaScriptOwnership);
    return wizard;
}

int AccountsViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_accounts.size());
}

QVariant AccountsViewModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ConnectedAccount& account = m_accounts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case EmailRole:
        return account.email;
    case AccountIdRole:
        return account.id;
    case ProviderIdRole:
        return account.provider.id;
    case ProviderNameRole:
        return account.provider.name;
    case ProviderIconRole:
        return account.provider.icon;
    case ConnectedAtRole:
        return account.connectedAt;
    case StatusRole:
        return account.status ? rawValue(*account.status) : QString();
    case IsActiveRole:
        return account.isActive;
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountsViewModel::roleNames() const
{
    return {
        {AccountIdRole, "accountId"},
        {ProviderIdRole, "providerId"},
        {ProviderNameRole, "providerName"},
        {ProviderIconRole, "providerIcon"},
        {EmailRole, "email"},
        {ConnectedAtRole, "connectedAt"},
        {StatusRole, "status"},
        {IsActiveRole, "isActive"},
    };
}

QVariantList AccountsViewModel::availableProvidersList() const
{
    QVariantList out;
    for (const AccountProvider& provider : m_available) {
        out.append(QVariantMap{{QStringLiteral("id"), provider.id},
                               {QStringLiteral("name"), provider.name},
                               {QStringLiteral("icon"), provider.icon}});
    }
    return out;
}

} // namespace ovra
