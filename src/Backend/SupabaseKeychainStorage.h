#pragma once

#include "SessionStorage.h"

namespace ovra {

class Keychain;

/// Keeps the back-end session in the Keychain, one item per key under `service`.
class SupabaseKeychainStorage : public SessionStorage
{
public:
    /// The service name of the session item.
    static inline const QString kService = QStringLiteral("com.ovra.supabase.auth");

    SupabaseKeychainStorage(Keychain& keychain, QString service = kService);

    QString service() const { return m_service; }

    QCoro::Task<> save(QString key, QByteArray data) override;
    std::optional<QByteArray> load(const QString& key) override;
    QCoro::Task<std::optional<QByteArray>> loadAsync(QString key) override;
    QCoro::Task<> remove(QString key) override;

private:
    Keychain& m_keychain;
    const QString m_service;
};

} // namespace ovra
