#include "ServiceTodayAI.h"

#include "AIKeychain.h"
#include "AIServiceManager.h"
#include "OpenAIService.h"
#include "SummaryCache.h"

namespace ovra {

ServiceTodayAI::ServiceTodayAI(AIServiceManager& manager, SummaryCache& cache,
                               const AIKeychain& keychain, OpenAIService& openAI,
                               UserDefaults& cacheDefaults)
    : m_manager(manager), m_cache(cache), m_keychain(keychain), m_openAI(openAI),
      m_cacheDefaults(cacheDefaults)
{}

bool ServiceTodayAI::isEnabled() const
{
    return m_manager.isEnabled();
}

bool ServiceTodayAI::hasAPIKey() const
{
    return m_keychain.hasAPIKey();
}

bool ServiceTodayAI::isUnderDailyLimit()
{
    return m_cache.getDailyCount() < AIServiceManager::dailyLimit(m_cacheDefaults);
}

std::optional<AISummaryResult> ServiceTodayAI::cachedSummary(const Signal& signal)
{
    return m_cache.cachedSummary(signal.id(), signal.timestamp);
}

QCoro::Task<std::optional<AISummaryResult>> ServiceTodayAI::summarize(Signal signal,
                                                                      PartialHandler onPartial)
{
    return m_manager.summarize(std::move(signal), std::move(onPartial));
}

std::optional<QString> ServiceTodayAI::cachedBrief(qsizetype itemCount)
{
    return m_cache.getMorningBrief(itemCount);
}

void ServiceTodayAI::saveBrief(const QString& text, qsizetype itemCount)
{
    m_cache.saveMorningBrief(text, itemCount);
}

QCoro::Task<QString> ServiceTodayAI::generateBrief(QList<FocusItem> items)
{
    return m_openAI.generateMorningBrief(std::move(items));
}

} // namespace ovra
