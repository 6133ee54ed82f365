#pragma once

#include "AccountProvider.h"
#include "ConnectedAccount.h"
#include "KeyedListModel.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QVariantList>
#include <functional>

namespace ovra {

class AccountProviderManager;
class Clock;
class NotificationCenter;

/// The managers behind the accounts list, one per provider family; a null one is a provider
/// whose integration is not there yet: it is offered but lists nothing and connects nothing.
struct AccountManagers
{
    AccountProviderManager* google = nullptr;
    AccountProviderManager* slack = nullptr;
    AccountProviderManager* notion = nullptr;
    AccountProviderManager* linear = nullptr;
    /// Serves both "outlook" and "teams".
    AccountProviderManager* microsoft = nullptr;
    AccountProviderManager* imap = nullptr;
    AccountProviderManager* appleReminders = nullptr;
    AccountProviderManager* appleCalendar = nullptr;
    AccountProviderManager* todoist = nullptr;
    AccountProviderManager* ticktick = nullptr;
};

/// The connected accounts of every provider as one list of rows, the providers that can still
/// be added, and the one place through which accounts are connected and removed.
class AccountsViewModel : public KeyedListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCountValue NOTIFY connectedAccountsChanged)
    Q_PROPERTY(QVariantList availableProviders READ availableProvidersList NOTIFY
                   availableProvidersChanged)
    Q_PROPERTY(bool showIMAPConnectionSheet READ showIMAPConnectionSheet WRITE
                   setShowIMAPConnectionSheet NOTIFY showIMAPConnectionSheetChanged)
public:
    enum Role
    {
        AccountIdRole = Qt::UserRole + 1,
        ProviderIdRole,
        ProviderNameRole,
        ProviderIconRole,
        EmailRole,
        ConnectedAtRole,
        StatusRole,
        IsActiveRole,
    };
    Q_ENUM(Role)

    /// Receives the usage events ("accountConnected", ...) with their parameters.
    using TrackEvent = std::function<void(const QString& name, const QMap<QString, QString>&)>;
    /// Makes a fresh state for the IMAP connection wizard.
    using WizardFactory = std::function<QObject*()>;

    /// Builds the list at once and rebuilds it on the managers' change events.
    AccountsViewModel(AccountManagers managers, NotificationCenter& center, const Clock& clock,
                      TrackEvent track, WizardFactory makeIMAPWizard = {},
                      QObject* parent = nullptr);

    const QList<ConnectedAccount>& connectedAccounts() const { return m_accounts; }
    const QList<AccountProvider>& availableProviders() const { return m_available; }
    bool showIMAPConnectionSheet() const { return m_showIMAPConnectionSheet; }
    void setShowIMAPConnectionSheet(bool show);

    /// Rebuilds both lists from what the managers hold now.
    Q_INVOKABLE void loadConnectedAccounts();

    /// Starts the provider's connect flow and waits for it; for "imap", asks for the wizard.
    QCoro::Task<> connect(QString providerId);
    /// Removes the row's account through its manager.
    QCoro::Task<> disconnect(ConnectedAccount account);
    /// Signs in again to the row's account when its credential was refused; other rows are
    /// left alone.
    QCoro::Task<> reconnect(ConnectedAccount account);
    /// For views: the same, started in the background.
    Q_INVOKABLE void connectProvider(const QString& providerId);
    Q_INVOKABLE void disconnectAccount(const QString& accountId);
    Q_INVOKABLE void reconnectAccount(const QString& accountId);
    /// A new state for the wizard the IMAP sheet shows, owned by the caller (the view).
    Q_INVOKABLE QObject* newIMAPConnectionViewModel() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void connectedAccountsChanged();
    void availableProvidersChanged();
    void showIMAPConnectionSheetChanged();

private:
    AccountProviderManager* managerFor(const QString& providerId) const;
    QList<ConnectedAccount> buildRows() const;
    QList<AccountProvider> buildAvailable() const;
    void appendRows(QList<ConnectedAccount>& rows, const QString& providerId) const;
    void appendLocalRow(QList<ConnectedAccount>& rows, const QString& providerId,
                        const QString& name) const;
    void appendMicrosoftRows(QList<ConnectedAccount>& rows) const;
    int rowCountValue() const { return int(m_accounts.size()); }
    QVariantList availableProvidersList() const;

    AccountManagers m_managers;
    const Clock& m_clock;
    TrackEvent m_track;
    WizardFactory m_makeIMAPWizard;
    QList<ConnectedAccount> m_accounts;
    QList<AccountProvider> m_available;
    bool m_showIMAPConnectionSheet = false;
};

} // namespace ovra
