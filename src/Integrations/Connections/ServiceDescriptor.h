#pragma once

#include "AccountManagers.h"
#include "ConnectionProvider.h"
#include "ServiceContext.h"
#include "ServiceInstance.h"
#include "SignalSource.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ovra {

/// How the accounts list shows a service's accounts.
enum class ServiceRows
{
    /// One row per account, its id the service's id and the account's UUID.
    perAccount,
    /// The same, and each row carries the account's id and status (an account that can need
    /// a reconnect).
    perAccountWithStatus,
    /// A source of this machine: one row with a fixed name while connected, offered only
    /// while not connected.
    oneLocal,
};

/// How a service looks in the connect step and the lists.
struct ServiceLook
{
    /// Symbol of rows and of tiles without a logo ("number").
    QString symbol;
    /// Name of the Theme colour it is drawn in ("purple").
    QString tint;
    /// Logo file under logos/, without ".svg"; empty when the symbol stands in.
    QString logo;
};

/// Everything the app needs to know of one service; one per provider id, read by the accounts
/// list, the connect step, the callback routing and the app that builds the services.
struct ServiceDescriptor
{
    /// The key connect and disconnect dispatch on, also the "provider" of the usage events.
    QString id;
    QString name;
    /// Symbol of the accounts list.
    QString icon;
    /// The kinds of signals its accounts feed; the first stands for its sync health.
    QList<SignalSource> signalSources;
    /// Host of its "ovra://" callback; empty when it has none.
    QString callbackHost;
    /// How its connection manager keeps its rows (table, listed columns, back-end function,
    /// callback keys); null for a service that keeps none in the back end.
    ConnectionProvider (*connection)(UserDefaults& defaults) = nullptr;
    /// In-process events after which its list may have changed.
    QStringList changeEvents;
    ServiceRows rows = ServiceRows::perAccount;
    /// The fixed row name of a local source.
    QString localRowName;
    /// False for a service whose accounts are added elsewhere (the sign-in screen).
    bool offered = true;
    /// Set when connecting opens the app's own wizard instead of the manager's flow: the usage
    /// event sent then.
    QString wizardEvent;
    /// Its slot of the account managers; services sharing one are served by one manager.
    AccountProviderManager* AccountManagers::*manager = nullptr;
    /// Builds the service and its accounts manager. Empty while the integration is not there
    /// yet, and for services the app builds into its own graph (their stores outlive a
    /// session); the app fills their slot itself.
    std::function<ServiceInstance(const ServiceContext&)> build;
    /// Position among the connect step's tiles; none when negative.
    int tile = -1;
    /// Title of its group in the connect step's list of accounts.
    QString groupTitle;
    ServiceLook look;
};

} // namespace ovra
