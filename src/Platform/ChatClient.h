#pragma once

#include "ChatMessage.h"
#include "HttpClient.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <chrono>
#include <optional>

namespace ovra {

/// One chat-completions request: where it goes, as whom, and what it asks.
struct ChatRequest
{
    QUrl url;
    /// The caller's credentials ("Authorization", a proxy's user token), in order.
    HttpHeaders headers;
    QString model;
    ChatMessages messages;
    int maxTokens = 0;
    double temperature = 0;
    /// Asks for a JSON object as the answer ("response_format").
    bool jsonObject = false;
    /// Sent as "stream" when set.
    std::optional<bool> stream;
    std::chrono::milliseconds timeout{30000};
};

/// The one client of the chat-completions protocol, which every AI feature speaks (to the
/// provider directly or through the back end's proxy), over the shared HTTP client. Each feature
/// maps the answer's status to its own errors.
class ChatClient
{
public:
    explicit ChatClient(HttpClient& http);

    /// Sends the request as JSON; the answer comes back as it is, any status.
    QCoro::Task<HttpResult> send(ChatRequest request) const;
    /// The provider's chat-completions URL for requests made with the user's own key: under the
    /// configured root (OPENAI_API_URL), else OpenAI's.
    static QUrl providerChatUrl();
    /// Whether a bearer key may travel to `url`: https, or plain http to this machine only.
    static bool carriesKeySafely(const QUrl& url);
    /// choices[0].message.content of an answer, or nullopt when it has none.
    static std::optional<QString> content(const QByteArray& body);
    /// The text without surrounding white space and the Markdown code fence ("```json" or
    /// "```" ... "```") that models put around JSON.
    static QString stripCodeFences(QString text);

private:
    HttpClient& m_http;
};

} // namespace ovra
