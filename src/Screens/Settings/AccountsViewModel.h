#pragma once

#include "AccountManagers.h"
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
struct ServiceDescriptor;
class NotificationCenter;

/// The connected accounts of every provider as one list of rows, the providers that can still
/// be added, and the one place through which accounts are connected and removed.
class AccountsViewModel : public KeyedListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCountValue NOTIFY connectedAccountsChanged)
    Q_PROPERTY(QVariantList availableProviders READ availableProvidersList NOTIFY
                   availableProvidersChanged)
    Q_PROPERTY(QVariantList connectTiles READ connectTiles CONSTANT)
    Q_PROPERTY(bool showIMAPConnectionSheet READ showIMAPConnectionSheet WRITE
                   setShowIMAPConnectionSheet NOTIFY showIMAPConnectionSheetChanged)
    /// Set when the tile tapped last is of a service this app cannot connect here; empty
    /// otherwise.
    Q_PROPERTY(QString unavailableNotice READ unavailableNotice NOTIFY unavailableNoticeChanged)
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
    /// Makes a fresh state for the IMAP connection wizard; for a reconnect, the id of the
    /// mailbox that needs a new password, else a null id.
    using WizardFactory = std::function<QObject*(const QUuid& reconnecting)>;

    /// Builds the list at once and rebuilds it on the managers' change events.
    AccountsViewModel(AccountManagers managers, NotificationCenter& center, const Clock& clock,
                      TrackEvent track, WizardFactory makeIMAPWizard = {},
                      QObject* parent = nullptr);

    const QList<ConnectedAccount>& connectedAccounts() const { return m_accounts; }
    const QList<AccountProvider>& availableProviders() const { return m_available; }
    bool showIMAPConnectionSheet() const { return m_showIMAPConnectionSheet; }
    void setShowIMAPConnectionSheet(bool show);
    QString unavailableNotice() const { return m_unavailableNotice; }

    /// The connect step's tiles in their order, each {providerId, name, look}.
    QVariantList connectTiles() const;
    /// How a provider is drawn: {symbol, tint (a Theme colour's name), logo}; empty for an
    /// unknown id.
    static QVariantMap providerLook(const QString& providerId);

    /// Rebuilds both lists from what the managers hold now.
    Q_INVOKABLE void loadConnectedAccounts();

    /// Starts the provider's connect flow and waits for it; a service connected through the
    /// app's own wizard asks for it instead.
    QCoro::Task<> connect(QString providerId);
    /// Removes the row's account through its manager.
    QCoro::Task<> disconnect(ConnectedAccount account);
    /// Signs in again to the row's account when its credential was refused (a mailbox asks
    /// for its password in the wizard); other rows are left alone.
    QCoro::Task<> reconnect(ConnectedAccount account);
    /// For views: the same, started in the background.
    Q_INVOKABLE void connectProvider(const QString& providerId);
    Q_INVOKABLE void disconnectAccount(const QString& accountId);
    Q_INVOKABLE void reconnectAccount(const QString& accountId);
    /// A new state for the wizard the IMAP sheet shows, owned by the caller (the view): for
    /// the mailbox a reconnect asked for, else for a new one.
    Q_INVOKABLE QObject* newIMAPConnectionViewModel();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void connectedAccountsChanged();
    void availableProvidersChanged();
    void showIMAPConnectionSheetChanged();
    void unavailableNoticeChanged();

private:
    AccountProviderManager* managerFor(const ServiceDescriptor& service) const;
    QList<ConnectedAccount> buildRows() const;
    QList<AccountProvider> buildAvailable() const;
    /// The rows of every service served by `service`'s manager, account by account.
    void appendRows(QList<ConnectedAccount>& rows, const ServiceDescriptor& service) const;
    void appendLocalRow(QList<ConnectedAccount>& rows, const ServiceDescriptor& service) const;
    int rowCountValue() const { return int(m_accounts.size()); }
    QVariantList availableProvidersList() const;
    void setUnavailableNotice(const QString& notice);

    AccountManagers m_managers;
    const Clock& m_clock;
    TrackEvent m_track;
    WizardFactory m_makeIMAPWizard;
    QList<ConnectedAccount> m_accounts;
    QList<AccountProvider> m_available;
    bool m_showIMAPConnectionSheet = false;
    QString m_unavailableNotice;
    QUuid m_imapReconnect;
};

} // namespace ovra
