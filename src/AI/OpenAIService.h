#pragma once

#include "AIConnectionStatus.h"
#include "AIProxyEndpoint.h"
#include "AISummaryResult.h"
#include "ChatClient.h"
#include "CompletedItem.h"
#include "FocusItem.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>

namespace ovra {

class AIKeychain;
class Clock;
class HttpClient;
class SupabaseAuth;
struct HttpResult;
struct Signal;

/// Client of the back end's AI proxy: every AI text is one chat-completions request sent to
/// "/functions/v1/ai-proxy/chat" and one complete answer read back. Failures of the text
/// operations are thrown as AIServiceError; the connection test answers with a status.
class OpenAIService
{
public:
    using EndpointProvider = std::function<QCoro::Task<AIProxyEndpoint>()>;
    using PartialHandler = std::function<void(const QString&)>;

    static constexpr const char* kModel = "gpt-4o-mini";
    static constexpr const char* kProxyPath = "/functions/v1/ai-proxy/chat";
    /// Retries after the first summary request.
    static constexpr int kMaxRetries = 2;
    static constexpr std::chrono::seconds kTimeout{30};
    static constexpr std::chrono::milliseconds kDefaultRetryBaseDelay{1000};

    OpenAIService(HttpClient& http, const AIKeychain& keychain, const Clock& clock,
                  EndpointProvider endpoint);

    /// The proxy of the configured back end, with the token of the session `auth` holds.
    static QCoro::Task<AIProxyEndpoint> configuredEndpoint(SupabaseAuth& auth);
    /// `endpoint` with the access token of the session `auth` holds, refreshed when due.
    static QCoro::Task<AIProxyEndpoint> withUserToken(SupabaseAuth& auth, AIProxyEndpoint endpoint);

    /// Retries up to twice on a rate limit (waiting 1 s, then 2 s) and on an unreadable
    /// answer (with a stricter prompt). `onPartial` gets the summary text once, after return.
    QCoro::Task<AISummaryResult> summarizeItem(Signal signal, PartialHandler onPartial);
    QCoro::Task<QString> generateMorningBrief(QList<FocusItem> items);
    QCoro::Task<QString> generateEveningReflection(QList<CompletedItem> items);
    /// Never throws.
    QCoro::Task<AIConnectionStatus> testConnection();

    /// Tests shorten the rate-limit back-off; the waits are this, then twice this.
    void setRetryBaseDelay(std::chrono::milliseconds delay) { m_retryBaseDelay = delay; }

    /// Throws AIServiceError for a failing status.
    static void validateResponse(const HttpResult& result);
    /// The first choice's content; throws invalidResponse when the answer lacks it.
    static QString contentOf(const QByteArray& body);
    /// Content text (fences allowed) -> result; throws parsingFailed.
    static AISummaryResult parseSummaryJSON(const QString& content);

private:
    QCoro::Task<AISummaryResult> requestSummary(ChatMessages messages, int attempt);
    QCoro::Task<QString> requestText(ChatMessages messages);
    /// Throws notConfigured when there is neither a key nor a back end.
    void checkPrecondition(const AIProxyEndpoint& endpoint) const;
    /// Transport failures are thrown as AIServiceError.
    QCoro::Task<HttpResult> send(AIProxyEndpoint endpoint, ChatMessages messages, int maxTokens);

    ChatClient m_chat;
    const AIKeychain& m_keychain;
    const Clock& m_clock;
    EndpointProvider m_endpoint;
    std::chrono::milliseconds m_retryBaseDelay = kDefaultRetryBaseDelay;
};

} // namespace ovra
