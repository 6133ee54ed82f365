#pragma once

// Reply drafting over fakes: one HttpFake plays both OpenAI's chat completions and the Gmail
// API, the Google account's tokens and the OpenAI key sit in an in-memory keychain, and the
// settings store is in memory.
#include "AIKeyLookup.h"
#include "AIKeychain.h"
#include "AppPaths.h"
#include "Await.h"
#include "DraftCache.h"
#include "DraftComposerViewModel.h"
#include "DraftingService.h"
#include "GoogleFixture.h"
#include "Signal.h"
#include "UserSession.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>

namespace ovra::test {

inline const QString kChatPath = QStringLiteral("/v1/chat/completions");
inline const QString kMessagePath = QStringLiteral("/gmail/v1/users/me/messages/m-1");
inline const QString kDraftsPath = QStringLiteral("/gmail/v1/users/me/drafts");

/// The headers and body of a received mail as the fake Gmail API serves it.
struct FakeMail
{
    QList<QPair<QString, QString>> headers{
        {QStringLiteral("From"), QStringLiteral("Bob Stone <bob@example.org>")},
        {QStringLiteral("Subject"), QStringLiteral("Quarterly plan")},
        {QStringLiteral("Message-ID"), QStringLiteral("<plan-2@example.org>")},
        {QStringLiteral("References"), QStringLiteral("<plan-0@example.org>")},
        {QStringLiteral("In-Reply-To"), QStringLiteral("<plan-1@example.org>")}};
    QString body = QStringLiteral("Can we meet on Friday?");

    FakeAnswer answer() const
    {
        QJsonArray list;
        for (const auto& [name, value] : headers)
            list.append(
                QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
        const QByteArray data = body.toUtf8().toBase64(QByteArray::Base64UrlEncoding);
        const QJsonObject payload{
            {QStringLiteral("mimeType"), QStringLiteral("text/plain")},
            {QStringLiteral("headers"), list},
            {QStringLiteral("body"),
             QJsonObject{{QStringLiteral("size"), body.size()},
                         {QStringLiteral("data"), QString::fromLatin1(data)}}}};
        return FakeAnswer::json(
            QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("m-1")},
                                      {QStringLiteral("threadId"), QStringLiteral("t-1")},
                                      {QStringLiteral("payload"), payload}}));
    }
};

class DraftingFixture : public GoogleFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        AppPaths::setRootOverride(m_dir.path());
        qunsetenv("OPENAI_API_KEY");
        accountId = QUuid::createUuid();
        test::await(googleKeychain.saveTokens(tokensExpiringIn(3600), accountId));
        storeKey("sk-test");
        session.begin(QStringLiteral("8E0C1F52-0000-4000-8000-0000000000AA"));
    }
    void TearDown() override { AppPaths::setRootOverride({}); }

    void storeKey(const QByteArray& key)
    {
        keychain.save(QString::fromLatin1(AIKeyLookup::kServiceName),
                      QString::fromLatin1(AIKeyLookup::kOpenAIKeyAccount), key);
    }

    /// A chat-completions answer whose first choice says `content`.
    static FakeAnswer chatAnswer(const QString& content)
    {
        const QJsonObject choice{{QStringLiteral("message"),
                                  QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                              {QStringLiteral("content"), content}}}};
        return FakeAnswer::json(
            QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}}));
    }

    static FakeAnswer draftAnswer(const QString& id)
    {
        return FakeAnswer::json(QJsonDocument(QJsonObject{{QStringLiteral("id"), id}}));
    }

    /// The Gmail item of the account, for message m-1.
    Signal item() const
    {
        Signal s;
        s.key = {SignalSource::gmail, accountId.toString(QUuid::WithoutBraces).toUpper(),
                 QStringLiteral("t-1"), std::nullopt};
        s.title = QStringLiteral("Quarterly plan");
        s.sourceId = QStringLiteral("m-1");
        return s;
    }

    std::unique_ptr<DraftComposerViewModel> composer()
    {
        auto model = std::make_unique<DraftComposerViewModel>(DraftComposerViewModel::Services{
            drafting, cache, googleKeychain, http, fake.url(QStringLiteral("/gmail/v1")).toString(),
            [this] {
                ++aiReads;
                return aiEnabled && aiKeychain.hasAPIKey();
            },
            [this] { return session.current(); }});
        model->setCopiedDuration(std::chrono::milliseconds(200));
        return model;
    }

    QList<RecordedRequest> chatRequests() const { return fake.requests("POST", kChatPath); }

    QUuid accountId;
    UserSession session;
    bool aiEnabled = true;
    int aiReads = 0;
    AIKeychain aiKeychain{keychain};
    DraftingService drafting{http, aiKeychain, [this] { return aiEnabled; },
                             QUrl(fake.baseUrl().toString() + kChatPath)};
    DraftCache cache{defaults, clock};

private:
    QTemporaryDir m_dir;
};

} // namespace ovra::test
