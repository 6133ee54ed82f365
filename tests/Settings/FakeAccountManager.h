#pragma once

#include "AccountProviderManager.h"

#include <QPair>
#include <functional>

namespace ovra::test {

/// A provider's manager that lists what the test gives it and records connect and disconnect
/// calls. A granted connect adds `accountOnConnect` to its list; an account with services
/// loses one service per disconnect.
class FakeAccountManager : public AccountProviderManager
{
public:
    QList<ProviderAccount> list;
    bool grant = true;
    /// What a connect that is not granted reports.
    std::optional<ConnectFailure> failure;
    /// Awaited inside each connect, before it ends (a browser sign-in under way).
    std::function<QCoro::Task<>()> whileConnecting;
    std::optional<ProviderAccount> accountOnConnect;
    QStringList connectCalls;
    QList<QPair<QString, QUuid>> disconnectCalls;
    QList<QPair<QString, QUuid>> reconnectCalls;

    /// Runs inside each read of the list, as what the event loop runs while a keychain read
    /// waits runs inside that read.
    std::function<void()> whileListing;

    QList<ProviderAccount> accounts() const override
    {
        const QList<ProviderAccount> listed = list;
        // A copy: the hook may replace itself.
        if (const std::function<void()> run = whileListing)
            run();
        return listed;
    }

    QCoro::Task<bool> connect(QString providerId) override
    {
        connectCalls.append(providerId);
        if (whileConnecting)
            co_await whileConnecting();
        if (grant && accountOnConnect)
            list.append(*accountOnConnect);
        co_return grant;
    }

    std::optional<ConnectFailure> connectFailure() const override
    {
        return grant ? std::nullopt : failure;
    }

    QCoro::Task<> reconnect(QString providerId, QUuid accountId) override
    {
        reconnectCalls.append({providerId, accountId});
        co_return;
    }

    QCoro::Task<> disconnect(QString providerId, QUuid accountId) override
    {
        disconnectCalls.append({providerId, accountId});
        // A two-service account loses only that service, as Microsoft's does.
        for (ProviderAccount& a : list) {
            if (a.id == accountId && a.services)
                a.services->removeAll(providerId);
        }
        list.removeIf([&](const ProviderAccount& a) {
            return a.id == accountId && (!a.services || a.services->isEmpty());
        });
        co_return;
    }
};

} // namespace ovra::test
