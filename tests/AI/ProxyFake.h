#pragma once

#include "AIProxyEndpoint.h"
#include "HttpFake.h"

#include <QJsonArray>
#include <QJsonObject>

namespace ovra::test {

inline const QString kProxyPath = QStringLiteral("/functions/v1/ai-proxy/chat");

/// A chat-completions answer whose first choice holds `content`.
inline FakeAnswer chatAnswer(const QString& content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    return FakeAnswer::json(QJsonDocument(
        QJsonObject{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", message}}}}}));
}

inline QString summaryJson(const QString& oneLiner = QStringLiteral("Sign the plan"))
{
    return QStringLiteral(R"({"one_liner":"%1","summary":"You need to sign the plan.",)"
                          R"("action_items":["Sign it"],"priority":"high",)"
                          R"("follow_up_date":"2026-12-18","confidence":0.9})")
        .arg(oneLiner);
}

/// The proxy on `fake`, configured, with a signed-in user's token.
inline AIProxyEndpoint endpointOf(const HttpFake& fake)
{
    return {fake.baseUrl(), QStringLiteral("anon-key"), true, QStringLiteral("user-token")};
}

inline QJsonObject bodyOf(const RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace ovra::test
