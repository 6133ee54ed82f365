#pragma once

#include "AccountManagers.h"
#include "AccountProvider.h"
#include "ConnectedAccount.h"
#include "KeyedListModel.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QUrl>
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
    /// Why the connect started last ended without connecting, in a sentence; empty while
    /// one runs, after a success and after a cancel.
    Q_PROPERTY(QString connectNotice READ connectNotice NOTIFY connectNoticeChanged)
    /// The sign-in page no browser took, while its connect waits for the user to open it by
    /// hand; empty otherwise.
    Q_PROPERTY(QUrl connectLink READ connectLink NOTIFY connectNoticeChanged)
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
    QString connectNotice() const { return m_connectNotice; }
    QUrl connectLink() const { return m_connectLink; }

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
    /// Puts connectLink on the clipboard.
    Q_INVOKABLE void copyConnectLink() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void connectedAccountsChanged();
    void availableProvidersChanged();
    void showIMAPConnectionSheetChanged();
    void connectNoticeChanged();

private:
    AccountProviderManager* managerFor(const ServiceDescriptor& service) const;
    static AccountProviderManager* managerIn(const AccountManagers& managers,
                                             const ServiceDescriptor& service);
    // Static: a manager's list may turn the event loop, in which this model may be destroyed.
    static QList<ConnectedAccount> buildRows(const AccountManagers& managers, const Clock& clock);
    static QList<AccountProvider> buildAvailable(const AccountManagers& managers);
    /// The rows of every service served by `service`'s manager, account by account.
    static void appendRows(QList<ConnectedAccount>& rows, const AccountProviderManager* manager,
                           const ServiceDescriptor& service);
    static void appendLocalRow(QList<ConnectedAccount>& rows, const AccountProviderManager* manager,
                               const ServiceDescriptor& service, const Clock& clock);
    int rowCountValue() const { return int(m_accounts.size()); }
    QVariantList availableProvidersList() const;
    void setConnectNotice(const QString& notice, const QUrl& link = {});
    /// Tells why the connect `run` of `service` failed, if it did and no later one began.
    void connectEnded(quint64 run, bool connected, const AccountProviderManager& manager,
                      const ServiceDescriptor& service);
    void offerSignInPage(const QUrl& page);

    AccountManagers m_managers;
    const Clock& m_clock;
    TrackEvent m_track;
    WizardFactory m_makeIMAPWizard;
    QList<ConnectedAccount> m_accounts;
    QList<AccountProvider> m_available;
    bool m_showIMAPConnectionSheet = false;
    QString m_connectNotice;
    QUrl m_connectLink;
    /// Counts connects and reconnects; the last one owns the notice.
    quint64 m_connectRun = 0;
    /// Counts list builds; only the last one started is published.
    quint64 m_builds = 0;
    /// Name of the service whose browser connect is waiting; empty when none is.
    QString m_waitingFor;
    QUuid m_imapReconnect;
};

} // namespace ovra
