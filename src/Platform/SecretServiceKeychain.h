#pragma once

#include "Keychain.h"

namespace ovra {

/// Keychain over the freedesktop Secret Service (gnome-keyring, KWallet) through libsecret.
/// Items go to the default collection, labelled "Ovra: <service>". Every call made on the GUI
/// thread runs on the service's own thread, so calls keep their order: an awaited one suspends
/// its caller until it ends; a plain one keeps the event loop turning, without user input, until
/// it returns.
class SecretServiceKeychain : public Keychain
{
public:
    void save(const QString& service, const QString& account, const QByteArray& data) override;
    std::optional<QByteArray> load(const QString& service, const QString& account) override;
    void remove(const QString& service, const QString& account) override;
    void removeAll(const QString& service) override;

    QCoro::Task<> saveAsync(QString service, QString account, QByteArray data) override;
    QCoro::Task<std::optional<QByteArray>> loadAsync(QString service, QString account) override;
    QCoro::Task<> removeAsync(QString service, QString account) override;
    QCoro::Task<> removeAllAsync(QString service) override;

private:
    // libsecret's blocking calls, on whichever thread runs them.
    void saveNow(const QString& service, const QString& account, const QByteArray& data);
    std::optional<QByteArray> loadNow(const QString& service, const QString& account);
    void removeNow(const QString& service, const QString& account);
    void removeAllNow(const QString& service);
};

} // namespace ovra
