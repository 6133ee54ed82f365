#pragma once

#include "AccountSourceFactory.h"
#include "Async.h"
#include "Clock.h"
#include "LocalSourceFactory.h"
#include "SignalSourceError.h"
#include "StreakRecorder.h"

#include <QHash>
#include <QList>
#include <chrono>
#include <memory>
#include <utility>

namespace ovra::test {

/// A source whose answer a test scripts: the signals, the status it sets, an error to throw,
/// and optionally a gate that holds the fetch until the test opens it.
class FakeSource : public SignalSourceProtocol
{
public:
    explicit FakeSource(QList<Signal> answer = {}) : answer(std::move(answer)) {}

    SignalSource sourceType() const override { return SignalSource::slack; }
    std::optional<QDateTime> lastSyncDate() const override { return lastSync; }
    SyncStatus syncStatus() const override { return status; }
    std::chrono::milliseconds fetchDeadline() const override { return deadline; }
    void abandonFetch() override { ++abandonCount; }

    QCoro::Task<QList<Signal>> fetchSignals() override
    {
        ++fetchCount;
        status = SyncStatus::syncing();
        if (gated)
            co_await m_gate.wait(std::chrono::seconds(30));
        status = statusAfter;
        finished = true;
        if (error)
            throw *error;
        // A copy: g++ 12 moves a member named in co_return, emptying later fetches.
        co_return QList<Signal>(answer);
    }

    /// Holds every later fetch until open() is called.
    void hold() { gated = true; }
    void open() { m_gate.fulfill(true); }

    QList<Signal> answer;
    SyncStatus statusAfter = SyncStatus::ok();
    SyncStatus status = SyncStatus::neverSynced();
    std::optional<SignalSourceError> error;
    std::optional<QDateTime> lastSync;
    std::chrono::milliseconds deadline = std::chrono::seconds(2);
    bool gated = false;
    bool finished = false;
    int fetchCount = 0;
    int abandonCount = 0;

private:
    async::OneShot<bool> m_gate;
};

/// An integration with accounts; each account's source is the one the test put under its id.
class FakeAccounts : public AccountSourceFactory
{
public:
    std::shared_ptr<FakeSource> add(const QString& id, std::optional<QString> name = {},
                                    std::optional<QString> email = {}, bool enabled = true)
    {
        SourceAccount account;
        account.id = id;
        account.name = std::move(name);
        account.email = std::move(email);
        account.isEnabled = enabled;
        list.append(account);
        auto source = std::make_shared<FakeSource>();
        sources.insert(id, source);
        return source;
    }

    QList<SourceAccount> accounts() const override { return list; }
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override
    {
        ++made;
        return sources.value(account.id);
    }

    QList<SourceAccount> list;
    QHash<QString, std::shared_ptr<FakeSource>> sources;
    int made = 0;
};

/// A source of this machine behind a connection flag.
class FakeLocal : public LocalSourceFactory
{
public:
    QCoro::Task<bool> isConnected() override { co_return connected; }
    std::optional<QDateTime> lastSyncDate() const override { return lastSync; }
    std::shared_ptr<SignalSourceProtocol> source() override { return fake; }

    bool connected = true;
    std::optional<QDateTime> lastSync;
    std::shared_ptr<FakeSource> fake = std::make_shared<FakeSource>();
};

/// Remembers each streak handed to the back end.
class FakeStreakRecorder : public StreakRecorder
{
public:
    struct Call
    {
        int streak = 0;
        QDateTime completedAt;
        std::optional<QDateTime> start;
    };

    QCoro::Task<> recordCompletion(int currentStreak, QDateTime completedAt,
                                   std::optional<QDateTime> streakStartDate) override
    {
        calls.append({currentStreak, std::move(completedAt), std::move(streakStartDate)});
        co_return;
    }

    QList<Call> calls;
};

} // namespace ovra::test
