#pragma once

#include "Await.h"
#include "Clock.h"
#include "DecisionLedger.h"
#include "HistoryViewModel.h"
#include "PersistenceController.h"
#include "Signal.h"
#include "UrlOpener.h"
#include "UserDefaults.h"

#include <QJsonDocument>
#include <QList>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace ovra::test {

/// A ledger over an in-memory store, defaults holding the sources' caches, a clock at 10:00 on
/// Sunday 2026-03-15 in Berlin, and an opener that records what reached the desktop.
class HistoryFixture : public ::testing::Test
{
protected:
    static inline const QTimeZone kBerlin{"Europe/Berlin"};

    QDateTime at(int month, int day, int hour, int minute = 0) const
    {
        return clock.at(QDate(2026, month, day), QTime(hour, minute));
    }

    static DecisionKey key(const QString& primaryId, SignalSource source = SignalSource::imap,
                           const QString& account = QStringLiteral("acct-1"),
                           std::optional<QString> thread = std::nullopt)
    {
        return DecisionKey{source, account, primaryId, std::move(thread)};
    }

    Decision decide(const DecisionKey& k, DecisionType type, const QDateTime& when,
                    const QString& title = QStringLiteral("Item"))
    {
        Decision d;
        d.id = QUuid::createUuid();
        d.key = k;
        d.type = type;
        d.timestamp = when;
        d.signalTitle = title;
        EXPECT_TRUE(ledger.apply(d));
        return d;
    }

    static Signal signal(const DecisionKey& k, const QString& title, const QDateTime& when,
                         std::optional<QString> snippet = std::nullopt,
                         QStringList participants = {}, std::optional<QUrl> url = std::nullopt)
    {
        Signal s;
        s.key = k;
        s.source = k.source;
        s.title = title;
        s.snippet = std::move(snippet);
        s.timestamp = when;
        s.participants = std::move(participants);
        s.url = std::move(url);
        s.sourceId = k.primaryId;
        return s;
    }

    /// Stores `signalList` as a source's cache under `key`, as the sources do.
    void cache(const QString& cacheKey, const QList<Signal>& signalList)
    {
        defaults.setData(cacheKey, QJsonDocument(Signal::listToJson(signalList)).toJson());
        defaults.setDate(cacheKey + QStringLiteral("_timestamp"), clock.now());
    }

    QList<SearchResult> searchFor(const QString& query)
    {
        await(vm->search(query));
        return vm->searchResults();
    }

    ManualClock clock{QDateTime(QDate(2026, 3, 15), QTime(10, 0), kBerlin), kBerlin};
    PersistenceController persistence{QStringLiteral(":memory:")};
    DecisionLedger ledger{persistence, clock};
    UserDefaults defaults{QStringLiteral(":memory:")};
    QList<QUrl> opened;
    UrlOpener opener{[this](const QUrl& url) {
        opened.append(url);
        return true;
    }};
    std::unique_ptr<HistoryViewModel> vm =
        std::make_unique<HistoryViewModel>(ledger, defaults, clock, opener);
};

} // namespace ovra::test
