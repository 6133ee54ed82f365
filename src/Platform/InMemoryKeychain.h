#pragma once

#include "Keychain.h"

#include <QHash>
#include <QPair>
#include <mutex>

namespace ovra {

/// Keychain held in memory, for tests. setFailing() makes every call throw, to exercise the
/// error paths of the code that uses it.
class InMemoryKeychain : public Keychain
{
public:
    void save(const QString& service, const QString& account, const QByteArray& data) override;
    std::optional<QByteArray> load(const QString& service, const QString& account) override;
    void remove(const QString& service, const QString& account) override;
    void removeAll(const QString& service) override;

    void setFailing(bool failing);
    /// How many items `service` holds.
    qsizetype count(const QString& service) const;

private:
    void throwIfFailing() const;

    mutable std::mutex m_mutex;
    QHash<QPair<QString, QString>, QByteArray> m_items;
    bool m_failing = false;
};

} // namespace ovra
