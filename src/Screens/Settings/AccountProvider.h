#pragma once

#include "SignalSource.h"

#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// A service whose accounts can be connected: the key that connect and disconnect dispatch
/// on (also the "provider" parameter of the usage events), its name and its symbol.
struct AccountProvider
{
    QString id;
    QString name;
    QString icon;

    /// The registry's services, in the order their rows appear in the accounts list.
    static const QList<AccountProvider>& all();
    /// The provider with exactly this id.
    static std::optional<AccountProvider> withId(const QString& id);

    friend bool operator==(const AccountProvider&, const AccountProvider&) = default;
};

/// The kind of source whose sync health stands for a provider: the first its descriptor feeds;
/// gmail for any other text.
SignalSource signalSource(const QString& providerId);

} // namespace ovra
