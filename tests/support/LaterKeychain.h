#pragma once

#include "InMemoryKeychain.h"

#include <QCoro/QCoroTimer>
#include <chrono>
#include <functional>

namespace ovra::test {

/// An in-memory keychain whose awaited calls, while `answersLater` is set, reach the store on a
/// later turn of the event loop, as the secret service's do: whatever the caller checks after
/// the await may have changed meanwhile.
class LaterKeychain : public InMemoryKeychain
{
public:
    explicit LaterKeychain(bool later = true) : answersLater(later) {}

    bool answersLater;
    /// Runs once an item is stored, by either form of call: whatever the event loop may run
    /// while the secret service's plain call waits (a sign-out, say) can run there.
    std::function<void(const QString& account)> onSaved;

    void save(const QString& service, const QString& account, const QByteArray& data) override
    {
        InMemoryKeychain::save(service, account, data);
        if (onSaved)
            onSaved(account);
    }
    QCoro::Task<> saveAsync(QString service, QString account, QByteArray data) override
    {
        co_await later();
        save(service, account, data);
    }
    QCoro::Task<std::optional<QByteArray>> loadAsync(QString service, QString account) override
    {
        co_await later();
        co_return load(service, account);
    }
    QCoro::Task<> removeAsync(QString service, QString account) override
    {
        co_await later();
        remove(service, account);
    }
    QCoro::Task<> removeAllAsync(QString service) override
    {
        co_await later();
        removeAll(service);
    }

private:
    QCoro::Task<> later() const
    {
        if (answersLater)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
};

} // namespace ovra::test
