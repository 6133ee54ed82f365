#include "AIServiceManager.h"

#include "AIKeychain.h"
#include "AIServiceError.h"
#include "Async.h"
#include "Keychain.h"
#include "Log.h"
#include "Signal.h"
#include "SummaryCache.h"
#include "UserDefaults.h"
#include "UserSession.h"

#include <QPointer>
#include <QTimer>

namespace ovra {

AIServiceManager::AIServiceManager(OpenAIService& openAI, SummaryCache& cache,
                                   const AIKeychain& keychain, UserDefaults& defaults,
                                   const UserSession& session, QObject* parent)
    : QObject(parent), m_openAI(openAI), m_cache(cache), m_keychain(keychain), m_defaults(defaults),
      m_session(session), m_isEnabled(defaults.boolean(kEnabledKey).value_or(true)),
      m_sendFullContent(defaults.boolean(kSendFullContentKey).value_or(false))
{
    QTimer::singleShot(0, this, [this] {
        async::spawn(this, checkConnection(), QStringLiteral("AI connection check"));
    });
}

void AIServiceManager::setEnabled(bool enabled)
{
    const bool changed = enabled != m_isEnabled;
    m_isEnabled = enabled;
    m_defaults.setBool(kEnabledKey, enabled);
    if (changed)
        Q_EMIT isEnabledChanged();
}

bool AIServiceManager::isAvailable() const
{
    return m_isEnabled && m_keychain.hasAPIKey();
}

qint64 AIServiceManager::dailyLimit(const UserDefaults& defaults)
{
    const qint64 stored = defaults.integer(kDailyLimitKey).value_or(0);
    return stored >= 1 ? stored : kDefaultDailyLimit;
}

void AIServiceManager::setTestingConnection(bool testing)
{
    if (testing == m_isTestingConnection)
        return;
    m_isTestingConnection = testing;
    Q_EMIT isTestingConnectionChanged();
}

QCoro::Task<> AIServiceManager::checkConnection()
{
    if (!m_keychain.hasAPIKey()) {
        m_connectionStatus = {};
        Q_EMIT connectionStatusChanged();
        co_return;
    }
    QPointer<AIServiceManager> self(this);
    setTestingConnection(true);
    const AIConnectionStatus status = co_await m_openAI.testConnection();
    if (!self)
        co_return;
    m_connectionStatus = status;
    Q_EMIT connectionStatusChanged();
    setTestingConnection(false);
}

QCoro::Task<std::optional<AISummaryResult>>
AIServiceManager::summarize(Signal signal, OpenAIService::PartialHandler onPartial)
{
    const QString key = signal.id();
    // A valid cached summary is served whatever the switch, key or limit say.
    if (auto cached = m_cache.cachedSummary(key, signal.timestamp))
        co_return cached;
    if (!isAvailable())
        co_return std::nullopt;
    // Counted before the request so summaries running together cannot pass the limit.
    const auto slot = m_cache.reserveDailySlot(dailyLimit(m_defaults));
    if (!slot)
        co_return std::nullopt;
    Q_EMIT dailyCountChanged();

    const SessionScope scope = m_session.current();
    QPointer<AIServiceManager> self(this);
    std::optional<AISummaryResult> result;
    try {
        result = co_await m_openAI.summarizeItem(signal, std::move(onPartial));
    } catch (const AIServiceError& e) {
        if (e.kind() != AIServiceError::Kind::cancelled)
            log::info(QStringLiteral("AIServiceManager"),
                      QStringLiteral("Signal streaming error: ") + e.errorDescription());
    } catch (const std::exception& e) {
        log::info(QStringLiteral("AIServiceManager"),
                  QStringLiteral("Signal streaming error: ") + QString::fromUtf8(e.what()));
    }
    // The cache now holds the next user's summaries and count, if anyone's.
    if (!self || !scope.isActive())
        co_return std::nullopt;
    if (!result) {
        m_cache.releaseDailySlot(*slot);
        Q_EMIT dailyCountChanged();
        co_return std::nullopt;
    }
    m_cache.store(*result, key, signal.timestamp);
    co_return result;
}

} // namespace ovra
