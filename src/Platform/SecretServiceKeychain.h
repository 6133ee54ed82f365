#pragma once

#include "Keychain.h"

namespace ovra {

/// Keychain over the freedesktop Secret Service (gnome-keyring, KWallet) through libsecret's
/// synchronous calls. Items go to the default collection, labelled "Ovra: <service>".
class SecretServiceKeychain : public Keychain
{
public:
    void save(const QString& service, const QString& account, const QByteArray& data) override;
    std::optional<QByteArray> load(const QString& service, const QString& account) override;
    void remove(const QString& service, const QString& account) override;
    void removeAll(const QString& service) override;
};

} // namespace ovra
