#pragma once

#include "TodayAI.h"

namespace ovra {

class AIKeychain;
class AIServiceManager;
class OpenAIService;
class SummaryCache;
class UserDefaults;

/// The Today screen's view of the app's AI services.
class ServiceTodayAI : public TodayAI
{
public:
    ServiceTodayAI(AIServiceManager& manager, SummaryCache& cache, const AIKeychain& keychain,
                   OpenAIService& openAI, UserDefaults& cacheDefaults);

    bool isEnabled() const override;
    bool hasAPIKey() const override;
    bool isUnderDailyLimit() override;
    std::optional<AISummaryResult> cachedSummary(const Signal& signal) override;
    QCoro::Task<std::optional<AISummaryResult>> summarize(Signal signal,
                                                          PartialHandler onPartial) override;
    std::optional<QString> cachedBrief(qsizetype itemCount) override;
    void saveBrief(const QString& text, qsizetype itemCount) override;
    QCoro::Task<QString> generateBrief(QList<FocusItem> items) override;

private:
    AIServiceManager& m_manager;
    SummaryCache& m_cache;
    const AIKeychain& m_keychain;
    OpenAIService& m_openAI;
    UserDefaults& m_cacheDefaults;
};

} // namespace ovra
