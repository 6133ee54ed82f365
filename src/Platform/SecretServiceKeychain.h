#pragma once

#include "Keychain.h"

namespace ovra {

/// Keychain over the freedesktop Secret Service (gnome-keyring, KWallet) through libsecret.
/// Items go to the default collection, labelled "Ovra: <service>". Called on the GUI thread, a
/// call runs on the service's own thread (calls keep their order) and the event loop keeps
/// turning, without user input, until it returns.
class SecretServiceKeychain : public Keychain
{
public:
    void save(const QString& service, const QString& account, const QByteArray& data) override;
    std::optional<QByteArray> load(const QString& service, const QString& account) override;
    void remove(const QString& service, const QString& account) override;
    void removeAll(const QString& service) override;

private:
    // libsecret's blocking calls, on whichever thread runs them.
    void saveNow(const QString& service, const QString& account, const QByteArray& data);
    std::optional<QByteArray> loadNow(const QString& service, const QString& account);
    void removeNow(const QString& service, const QString& account);
    void removeAllNow(const QString& service);
};

} // namespace ovra
