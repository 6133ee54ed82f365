#pragma once

#include "AttentionEngine.h"
#include "Await.h"
#include "Clock.h"
#include "EngineFakes.h"
#include "EngineServices.h"
#include "EngineSignals.h"
#include "SourceRegistry.h"
#include "SteppingClock.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <chrono>
#include <memory>

namespace ovra::test {

/// An engine over real services in a temp folder, the model switched off, and an empty
/// registry the test fills with fakes.
class EngineFixture : public TempEnv
{
protected:
    static inline const QDateTime kNow =
        QDateTime(QDate(2025, 3, 14), QTime(15, 0), QTimeZone::utc());

    void SetUp() override
    {
        TempEnv::SetUp();
        services = std::make_unique<EngineServices>(root(), defaults, clock);
        ledger = &services->ledger;
        filter = &services->filter;
        graph = &services->graph;
        scorer = &services->scorer;
        tracker = &services->tracker;
    }

    void TearDown() override
    {
        // Runs the engine left in flight see it gone and end.
        engine.reset();
        QCoreApplication::processEvents();
        TempEnv::TearDown();
    }

    AttentionEngine&
    makeEngine(std::chrono::milliseconds interval = AttentionEngine::kBackgroundSyncInterval)
    {
        engine = services->makeEngine(registry, defaults, clock, interval);
        return *engine;
    }

    std::shared_ptr<FakeAccounts> accountsOf(SyncProvider provider)
    {
        auto accounts = std::make_shared<FakeAccounts>();
        registry.setAccountFactory(provider, accounts);
        return accounts;
    }

    std::shared_ptr<FakeLocal> localOf(LocalSourceKind kind)
    {
        auto local = std::make_shared<FakeLocal>();
        registry.setLocalFactory(kind, local);
        return local;
    }

    /// A Slack DM from a sender of its own, `minutesAgo` old: it scores well above 40.
    Signal dm(const QString& id, int minutesAgo = 30) const
    {
        Signal s = signalOf(SignalSource::slack, id);
        s.isDM = true;
        s.title = QStringLiteral("Message ") + id;
        s.participants = {QStringLiteral("sender-%1@example.com").arg(id)};
        s.timestamp = kNow.addSecs(-60 * minutesAgo);
        return s;
    }

    QList<FocusItem> runSync() { return await(engine->sync()); }

    QStringList ids(const QList<FocusItem>& items) const
    {
        QStringList list;
        for (const FocusItem& item : items)
            list.append(item.signal.key.primaryId);
        return list;
    }

    /// The ids in the stored focus-item cache; none when there is no entry.
    std::optional<QStringList> cachedIds() const
    {
        const std::optional<QByteArray> data = defaults.data(AttentionEngine::kCacheKey);
        if (!data)
            return std::nullopt;
        return ids(FocusItem::listFromJson(QJsonDocument::fromJson(*data).array()));
    }

    SteppingClock clock{kNow, QTimeZone::utc()};
    UserDefaults defaults{QStringLiteral(":memory:")};
    std::unique_ptr<EngineServices> services;
    // Short names for the services the tests look into.
    DecisionLedger* ledger = nullptr;
    FilterPipeline* filter = nullptr;
    SenderGraph* graph = nullptr;
    SignalScorer* scorer = nullptr;
    FeedbackTracker* tracker = nullptr;
    SourceRegistry registry;
    std::unique_ptr<AttentionEngine> engine;
};

} // namespace ovra::test
