#pragma once

#include "Clock.h"
#include "CompletionConfirmation.h"
#include "FocusItemListModel.h"
#include "ItemSummarizer.h"
#include "NotificationCenter.h"
#include "TodayFakes.h"
#include "TodayViewModel.h"
#include "UserSession.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace ovra::test {

/// A view model over fake engine, AI and streak, at a fixed time.
class TodayFixture : public ::testing::Test
{
protected:
    static inline const QDateTime kNow =
        QDateTime(QDate(2026, 12, 14), QTime(9, 30), QTimeZone::utc());
    static inline const QString kUserA = QStringLiteral("8E0C1F52-0000-4000-8000-0000000000AA");
    static inline const QString kUserB = QStringLiteral("8E0C1F52-0000-4000-8000-0000000000BB");

    TodayFixture() { session.begin(kUserA); }

    /// Lets every held coroutine finish while the fakes still exist.
    void TearDown() override
    {
        QList<Gate*> gates{&engine.gate, &ai.summaryGate, &ai.briefGate};
        for (const auto& held : ai.held)
            gates.append(held.get());
        for (Gate* gate : gates)
            gate->open();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(gates.begin(), gates.end(),
                                   [](Gate* g) { return g->waiting == 0; });
            },
            5000));
    }

    static FocusItem item(SignalSource source, const QString& id, const QString& title = {},
                          std::optional<QUrl> url = std::nullopt)
    {
        FocusItem f;
        f.signal.key = {source, QStringLiteral("acct"), id, std::nullopt};
        f.signal.source = source;
        f.signal.title = title.isEmpty() ? QStringLiteral("Item ") + id : title;
        f.signal.timestamp = kNow.addSecs(-600);
        f.signal.sourceId = id;
        f.signal.url = url;
        f.id = f.signal.id();
        f.whyItMatters = QStringLiteral("Because of ") + id;
        return f;
    }

    static AISummaryResult summary(const QString& oneLiner)
    {
        AISummaryResult r;
        r.oneLiner = oneLiner;
        r.summary = oneLiner + QStringLiteral(", in full.");
        r.actionItems = {QStringLiteral("Reply")};
        return r;
    }

    /// Runs the task; the flag turns true when it has finished.
    static std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        auto finished = std::make_shared<bool>(false);
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await t;
            *flag = true;
        }(std::move(task), finished);
        return finished;
    }

    static bool finish(const std::shared_ptr<bool>& flag)
    {
        return QTest::qWaitFor([&] { return *flag; }, 5000);
    }

    QStringList ids() const
    {
        QStringList out;
        for (const FocusItem& f : vm->focusItems())
            out.append(f.signal.sourceId);
        return out;
    }

    /// The row's value of `role`, found by item id.
    QVariant role(const QString& id, int role) const
    {
        FocusItemListModel* model = vm->items();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            if (index.data(FocusItemListModel::ItemIdRole).toString() == id)
                return index.data(role);
        }
        return {};
    }

    ManualClock clock{kNow, QTimeZone::utc()};
    FakeTodayEngine engine;
    FakeTodayAI ai;
    FakeStreak streak;
    NotificationCenter center;
    ItemSummarizer summarizer{clock};
    UserSession session;
    std::unique_ptr<TodayViewModel> vm =
        std::make_unique<TodayViewModel>(engine, ai, streak, summarizer, center, clock, session);
    QAbstractItemModelTester tester{vm->items(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace ovra::test
