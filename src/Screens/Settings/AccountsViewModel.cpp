#include "AccountsViewModel.h"

#include "AccountProviderManager.h"
#include "AccountRowId.h"
#include "Async.h"
#include "Clock.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "ServiceRegistry.h"
#include "SignInPage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <algorithm>
#include <utility>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("AccountsViewModel");
const QString kBullet = QStringLiteral(" \u2022 ");

/// Events after which a manager's list may have changed.
const QSet<QString>& changeEvents()
{
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (const ServiceDescriptor& service : ServiceRegistry::all()) {
            for (const QString& name : service.changeEvents)
                out.insert(name);
        }
        return out;
    }();
    return names;
}

/// The account UUID of a row built here.
std::optional<QUuid> accountUuid(const ConnectedAccount& account, const ServiceDescriptor& service)
{
    if (service.rows == ServiceRows::perAccountWithStatus)
        return account.googleAccountId;
    return accountRow::uuid(account.id, account.provider.id);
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
        [this](const QString& name, const QVariant& payload) {
            if (changeEvents().contains(name))
                loadConnectedAccounts();
            else if (name == signInPage::kNotOpened)
                offerSignInPage(payload.toUrl());
        },
        Qt::QueuedConnection);
    QSet<AccountProviderManager*> observed;
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        AccountProviderManager* manager = managerFor(service);
        if (manager && !observed.contains(manager)) {
            observed.insert(manager);
            manager->observeChanges(this, [this] { loadConnectedAccounts(); });
        }
    }
}

void AccountsViewModel::setShowIMAPConnectionSheet(bool show)
{
    if (m_showIMAPConnectionSheet == show)
        return;
    m_showIMAPConnectionSheet = show;
    Q_EMIT showIMAPConnectionSheetChanged();
}

void AccountsViewModel::setConnectNotice(const QString& notice, const QUrl& link)
{
    if (m_connectNotice == notice && m_connectLink == link)
        return;
    m_connectNotice = notice;
    m_connectLink = link;
    Q_EMIT connectNoticeChanged();
}

void AccountsViewModel::connectEnded(quint64 run, bool connected,
                                     const AccountProviderManager& manager,
                                     const ServiceDescriptor& service)
{
    // Only the connect started last speaks: it called off the ones before it.
    if (run != m_connectRun)
        return;
    m_waitingFor.clear();
    const std::optional<ConnectFailure> failure =
        connected ? std::nullopt : manager.connectFailure();
    setConnectNotice(failure ? failure->sentence(service.name) : QString());
}

void AccountsViewModel::offerSignInPage(const QUrl& page)
{
    if (m_waitingFor.isEmpty())
        return;
    setConnectNotice(QStringLiteral("Could not open the browser. To connect %1, open this link "
                                    "in your browser:")
                         .arg(m_waitingFor),
                     page);
}

void AccountsViewModel::copyConnectLink() const
{
    if (!m_connectLink.isEmpty())
        QGuiApplication::clipboard()->setText(m_connectLink.toString(QUrl::FullyEncoded));
}

void AccountsViewModel::loadConnectedAccounts()
{
    // A list may be read through the keychain, whose plain call turns the event loop: this model
    // may be rebuilt or discarded in there. The lists are read without touching the model, and
    // a build that a later one overtook, or whose model is gone, is dropped.
    const QPointer<AccountsViewModel> self(this);
    const quint64 build = ++m_builds;
    const AccountManagers managers = m_managers;
    QList<ConnectedAccount> rows = buildRows(managers, m_clock);
    QList<AccountProvider> available = buildAvailable(managers);
    if (!self || build != m_builds)
        return;
    const bool rowsChanged = rows != m_accounts;
    replaceRows(m_accounts, std::move(rows), [](const ConnectedAccount& a) { return a.id; });
    if (rowsChanged)
        Q_EMIT connectedAccountsChanged();
    if (available != m_available) {
        m_available = std::move(available);
        Q_EMIT availableProvidersChanged();
    }
}

AccountProviderManager* AccountsViewModel::managerFor(const ServiceDescriptor& service) const
{
    return managerIn(m_managers, service);
}

AccountProviderManager* AccountsViewModel::managerIn(const AccountManagers& managers,
                                                     const ServiceDescriptor& service)
{
    return service.manager ? managers.*service.manager : nullptr;
}

QList<ConnectedAccount> AccountsViewModel::buildRows(const AccountManagers& managers,
                                                     const Clock& clock)
{
    QList<ConnectedAccount> rows;
    QList<AccountProviderManager * AccountManagers::*> done;
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        if (service.rows == ServiceRows::oneLocal) {
            appendLocalRow(rows, managerIn(managers, service), service, clock);
        } else if (!done.contains(service.manager)) {
            done.append(service.manager);
            appendRows(rows, managerIn(managers, service), service);
        }
    }
    return rows;
}

void AccountsViewModel::appendRows(QList<ConnectedAccount>& rows,
                                   const AccountProviderManager* manager,
                                   const ServiceDescriptor& service)
{
    if (!manager)
        return;
    QList<const ServiceDescriptor*> served;
    for (const ServiceDescriptor& other : ServiceRegistry::all()) {
        if (other.manager == service.manager)
            served.append(&other);
    }
    for (const ProviderAccount& account : manager->accounts()) {
        for (const ServiceDescriptor* each : served) {
            // An account that names its services shows a row for those only.
            if (account.services && !account.services->contains(each->id))
                continue;
            ConnectedAccount row;
            row.id = accountRow::id(each->id, account.id);
            row.provider = {each->id, each->name, each->icon};
            row.email = account.detail ? account.name + kBullet + *account.detail : account.name;
            row.connectedAt = account.connectedAt;
            row.status = account.status;
            if (each->rows == ServiceRows::perAccountWithStatus)
                row.googleAccountId = account.id;
            rows.append(row);
        }
    }
}

void AccountsViewModel::appendLocalRow(QList<ConnectedAccount>& rows,
                                       const AccountProviderManager* manager,
                                       const ServiceDescriptor& service, const Clock& clock)
{
    const QList<ProviderAccount> connected =
        manager ? manager->accounts() : QList<ProviderAccount>{};
    if (connected.isEmpty())
        return;
    // A source that never synced shows the time of this rebuild.
    const QDateTime synced = connected.first().connectedAt;
    rows.append({service.id + QStringLiteral("-local"),
                 {service.id, service.name, service.icon},
                 service.localRowName,
                 synced.isValid() ? synced : clock.now(),
                 std::nullopt,
                 std::nullopt,
                 false});
}

QList<AccountProvider> AccountsViewModel::buildAvailable(const AccountManagers& managers)
{
    QList<AccountProvider> out;
    QList<AccountProvider> local;
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        if (!service.offered)
            continue;
        const AccountProvider provider{service.id, service.name, service.icon};
        if (service.rows != ServiceRows::oneLocal) {
            out.append(provider);
            continue;
        }
        // A local source is offered until it is connected.
        const AccountProviderManager* manager = managerIn(managers, service);
        if (!manager || manager->accounts().isEmpty())
            local.append(provider);
    }
    return out + local;
}

QCoro::Task<> AccountsViewModel::connect(QString providerId)
{
    const ServiceDescriptor* service = ServiceRegistry::find(providerId);
    if (!service)
        co_return;
    const quint64 run = ++m_connectRun;
    m_waitingFor.clear();
    setConnectNotice({});
    if (!service->wizardEvent.isEmpty()) {
        m_imapReconnect = QUuid();
        m_track(service->wizardEvent, {});
        setShowIMAPConnectionSheet(true);
        co_return;
    }
    AccountProviderManager* manager = managerFor(*service);
    if (!manager) {
        // A tile that looked live and did nothing would leave the user waiting.
        log::info(kComponent, QStringLiteral("No integration for ") + providerId);
        setConnectNotice(service->name + QStringLiteral(" is not available on this back end"));
        co_return;
    }
    QPointer<AccountsViewModel> self(this);
    m_waitingFor = service->name;
    const bool connected = co_await manager->connect(providerId);
    if (!self)
        co_return;
    // A refused, cancelled or timed-out sign-in connected nothing, so nothing is reported;
    // the user is told why instead.
    if (connected)
        m_track(QStringLiteral("accountConnected"), {{QStringLiteral("provider"), providerId}});
    connectEnded(run, connected, *manager, *service);
    loadConnectedAccounts();
}

QCoro::Task<> AccountsViewModel::disconnect(ConnectedAccount account)
{
    const QString providerId = account.provider.id;
    const ServiceDescriptor* service = ServiceRegistry::find(providerId);
    AccountProviderManager* manager = service ? managerFor(*service) : nullptr;
    if (!manager)
        co_return;
    QUuid id;
    if (service->rows != ServiceRows::oneLocal) {
        // A row that names no account must not fall back to removing all of the provider's.
        const std::optional<QUuid> parsed = accountUuid(account, *service);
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
    const ServiceDescriptor* service = ServiceRegistry::find(providerId);
    AccountProviderManager* manager = service ? managerFor(*service) : nullptr;
    const std::optional<QUuid> id = service ? accountUuid(account, *service) : std::nullopt;
    if (!manager || !id || account.status != GoogleAccountStatus::needsReauth)
        co_return;
    // A mailbox takes its new password in the wizard, on the same account.
    if (!service->wizardEvent.isEmpty()) {
        m_imapReconnect = *id;
        setShowIMAPConnectionSheet(true);
        co_return;
    }
    const quint64 run = ++m_connectRun;
    m_waitingFor = service->name;
    setConnectNotice({});
    QPointer<AccountsViewModel> self(this);
    co_await manager->reconnect(providerId, *id);
    if (!self)
        co_return;
    connectEnded(run, false, *manager, *service);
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

QObject* AccountsViewModel::newIMAPConnectionViewModel()
{
    const QUuid reconnecting = std::exchange(m_imapReconnect, QUuid());
    QObject* wizard = m_makeIMAPWizard ? m_makeIMAPWizard(reconnecting) : nullptr;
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

QVariantMap AccountsViewModel::providerLook(const QString& providerId)
{
    const ServiceDescriptor* service = ServiceRegistry::find(providerId);
    if (!service)
        return {};
    return {{QStringLiteral("symbol"), service->look.symbol},
            {QStringLiteral("tint"), service->look.tint},
            {QStringLiteral("logo"), service->look.logo}};
}

QVariantList AccountsViewModel::connectTiles() const
{
    QList<const ServiceDescriptor*> tiles;
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        if (service.tile >= 0)
            tiles.append(&service);
    }
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const auto* a, const auto* b) { return a->tile < b->tile; });
    QVariantList out;
    for (const ServiceDescriptor* service : tiles) {
        out.append(QVariantMap{{QStringLiteral("providerId"), service->id},
                               {QStringLiteral("name"), service->name},
                               {QStringLiteral("look"), providerLook(service->id)}});
    }
    return out;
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
