#pragma once

#include "AttentionEngine.h"
#include "Clock.h"
#include "DecisionLedger.h"
#include "FeedbackTracker.h"
#include "FilterPipeline.h"
#include "HttpClient.h"
#include "IntentClassifier.h"
#include "PersistenceController.h"
#include "SenderGraph.h"
#include "SignalScorer.h"
#include "UserDefaults.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <chrono>
#include <memory>

namespace ovra::test {

/// The engine's collaborators as the app builds them, over files in `folder`, with the model
/// switched off; short save delays so that tests see the files soon.
class EngineServices
{
public:
    EngineServices(const QString& folder, UserDefaults& defaults, const Clock& clock)
        : persistence(file(folder, QStringLiteral("Ovra.sqlite"))), ledger(persistence, clock),
          filter(clock), graph(file(folder, QStringLiteral("sender_graph.json")), clock,
                               std::chrono::milliseconds(20)),
          classifier(
              http, defaults, clock, [] { return QString(); },
              file(folder, QStringLiteral("intent.json"))),
          scorer(graph, classifier, clock),
          tracker(graph, file(folder, QStringLiteral("feedback_events.json")), clock,
                  std::chrono::milliseconds(20))
    {
        defaults.setBool(QStringLiteral("ai_enabled"), false);
        ledger.loadCache();
        scorer.setUseIntentClassification(false);
    }

    static QString file(const QString& folder, const QString& name)
    {
        return QDir(folder).filePath(name);
    }

    std::unique_ptr<AttentionEngine>
    makeEngine(SourceRegistry& registry, UserDefaults& defaults, const Clock& clock,
               std::chrono::milliseconds interval = AttentionEngine::kBackgroundSyncInterval)
    {
        return std::make_unique<AttentionEngine>(ledger, filter, scorer, tracker, graph, registry,
                                                 defaults, clock, interval);
    }

    QNetworkAccessManager network;
    HttpClient http{&network};
    PersistenceController persistence;
    DecisionLedger ledger;
    FilterPipeline filter;
    SenderGraph graph;
    IntentClassifier classifier;
    SignalScorer scorer;
    FeedbackTracker tracker;
};

} // namespace ovra::test
