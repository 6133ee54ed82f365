// The composer's model and the draft cache against the fake Gmail API and chat endpoint:
// opening an item (with and without a cached draft), writing and saving a reply in the mail's
// thread, failures, and work that ends after the sheet closed.
#include "APIError.h"
#include "DraftingFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace ovra;
using namespace ovra::test;

namespace {

class DraftComposerTest : public DraftingFixture
{
protected:
    /// Opens the item in a new composer with `mail` on the fake.
    std::unique_ptr<DraftComposerViewModel> opened(const FakeMail& mail = {})
    {
        fake.on("GET", kMessagePath, mail.answer());
        auto model = composer();
        await(model->load(item()));
        return model;
    }

    /// The RFC 5322 text of the draft the fake received last.
    QString savedMessageText() const
    {
        const QJsonObject body =
            QJsonDocument::fromJson(fake.requests("POST", kDraftsPath).last().body).object();
        const QByteArray raw = body["message"]["raw"].toString().toLatin1();
        return QString::fromUtf8(QByteArray::fromBase64(raw, QByteArray::Base64UrlEncoding));
    }
};

} // namespace

TEST_F(DraftComposerTest, openingFetchesTheMailAndWritesNothingByItself)
{
    FakeMail mail;
    mail.headers.append({QStringLiteral("Reply-To"), QStringLiteral("Plans <plans@example.org>")});
    const auto model = opened(mail);
    EXPECT_EQ(model->state(), DraftComposerViewModel::State::ready);
    EXPECT_EQ(model->toAddress(), QStringLiteral("plans@example.org"));
    EXPECT_EQ(model->subject(), QStringLiteral("Re: Quarterly plan"));
    EXPECT_TRUE(model->draftBody().isEmpty());
    EXPECT_TRUE(model->hasOriginalEmail());
    EXPECT_TRUE(chatRequests().isEmpty());
    EXPECT_EQ(fake.requests("GET", kMessagePath).last().header("Authorization"), "Bearer a-1");
}

TEST(DraftComposerRules, replySubjectAndRecipient)
{
    const struct
    {
        const char* subject;
        const char* expected;
    } subjects[] = {
        {"Re: plan", "Re: plan"},       {"RE:plan", "RE:plan"}, {"rE: x", "rE: x"},
        {"Ref: plan", "Re: Ref: plan"}, {"", "Re: "},           {" Re: x", "Re:  Re: x"}};
    for (const auto& c : subjects)
        EXPECT_EQ(DraftComposerViewModel::replySubject(QString::fromUtf8(c.subject)),
                  QString::fromUtf8(c.expected))
            << c.subject;

    const struct
    {
        const char* from;
        const char* replyTo;
        const char* expected;
    } recipients[] = {{"Ann <ann@x.org>", nullptr, "ann@x.org"},
                      {"ann@x.org", nullptr, "ann@x.org"},
                      {"Mailer Daemon", nullptr, "Mailer Daemon"},
                      {"Ann <ann@x.org>", "List <list@x.org>", "list@x.org"},
                      {"Ann <ann@x.org>", "", "ann@x.org"},
                      {"Ann <ann@x.org>", "A <a@x.org>, B <b@y.org>", "A <a@x.org>, B <b@y.org>"},
                      {"Ann <ann@x.org>", "a@x.org, b@y.org", "a@x.org, b@y.org"},
                      {"Ann <ann@x.org>", "\"Doe, Jo\" <jo@x.org>", "jo@x.org"},
                      {"Ann <ann@x.org>", "\"a\\\"b, c\" <jo@x.org>", "jo@x.org"}};
    for (const auto& c : recipients) {
        GmailFullMessage m;
        m.from = QString::fromUtf8(c.from);
        if (c.replyTo)
            m.replyTo = QString::fromUtf8(c.replyTo);
        EXPECT_EQ(DraftComposerViewModel::replyAddress(m), QString::fromUtf8(c.expected))
            << c.from << " / " << (c.replyTo ? c.replyTo : "-");
    }
}

TEST_F(DraftComposerTest, anAccountIdThatIsNoUuidStopsBeforeAnyRequest)
{
    auto model = composer();
    Signal local = item();
    local.key.accountId = QStringLiteral("local");
    await(model->load(local));
    EXPECT_EQ(model->state(), DraftComposerViewModel::State::error);
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Invalid account ID"));
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_FALSE(model->canSave());
}

TEST_F(DraftComposerTest, aGeneratedReplyIsCachedAndSavedInTheMailsThread)
{
    auto model = opened();
    model->setUserIntent(QStringLiteral("yes, Friday"));
    model->setDraftBody(QStringLiteral("typed by hand"));
    fake.enqueue("POST", kChatPath, chatAnswer(QStringLiteral("Hi Bob, Friday works.")));
    await(model->generateDraft());
    EXPECT_EQ(model->draftBody(), QStringLiteral("Hi Bob, Friday works."));
    EXPECT_EQ(model->state(), DraftComposerViewModel::State::ready);
    EXPECT_TRUE(chatRequests().last().body.contains("Additional context: yes, Friday"));
    EXPECT_EQ(cache.cachedDraft(item().id()),
              (CachedDraft{QStringLiteral("bob@example.org"), std::nullopt,
                           QStringLiteral("Re: Quarterly plan"),
                           QStringLiteral("Hi Bob, Friday works.")}));
    // It is still there at the next start.
    EXPECT_TRUE(DraftCache(defaults, clock).cachedDraft(item().id()));

    fake.enqueue("POST", kDraftsPath, draftAnswer(QStringLiteral("d-7")));
    ASSERT_TRUE(model->canSave());
    await(model->saveDraft());
    EXPECT_EQ(model->savedDraftId(), QStringLiteral("d-7"));
    EXPECT_EQ(model->state(), DraftComposerViewModel::State::ready);
    const QJsonObject request =
        QJsonDocument::fromJson(fake.requests("POST", kDraftsPath).last().body).object();
    EXPECT_EQ(request["message"]["threadId"].toString(), QStringLiteral("t-1"));
    // The reply names the mail it answers by that mail's own Message-ID.
    const QString text = savedMessageText();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nIn-Reply-To: <plan-2@example.org>\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("\r\nReferences: <plan-0@example.org>\r\n <plan-2@example.org>\r\n")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("To: bob@example.org\r\n")));

    // Saved in Gmail, so the cached copy is gone: the item opens empty again.
    EXPECT_FALSE(cache.cachedDraft(item().id()));
    const auto again = composer();
    std::optional<DraftComposerViewModel::State> first;
    QObject::connect(again.get(), &DraftComposerViewModel::stateChanged, again.get(), [&] {
        if (!first)
            first = again->state();
    });
    await(again->load(item()));
    EXPECT_EQ(first, DraftComposerViewModel::State::loadingEmail);
    EXPECT_TRUE(again->draftBody().isEmpty());
}

TEST_F(DraftComposerTest, aCachedDraftShowsAtOnceAndKeepsItsFieldsWhenTheFetchFails)
{
    cache.insert(item().id(), {QStringLiteral("old@example.org"), QStringLiteral("  "),
                               QStringLiteral("Re: old"), QStringLiteral("Cached words")});
    fake.on("GET", kMessagePath, FakeAnswer::text("", 503));
    auto model = composer();
    QList<DraftComposerViewModel::State> trail;
    QObject::connect(model.get(), &DraftComposerViewModel::stateChanged, model.get(),
                     [&] { trail.append(model->state()); });
    await(model->load(item()));
    EXPECT_EQ(trail,
              (QList{DraftComposerViewModel::State::ready, DraftComposerViewModel::State::error}));
    EXPECT_TRUE(model->errorMessage().startsWith(QStringLiteral("Failed to load email: ")));
    EXPECT_EQ(model->draftBody(), QStringLiteral("Cached words"));
    EXPECT_EQ(model->ccAddress(), QStringLiteral("  "));
    EXPECT_EQ(model->toAddress(), QStringLiteral("old@example.org"));

    // Without the mail: nothing to write from, and a saved draft stands outside any thread;
    // a copy recipient of blanks is not empty, so it is sent.
    await(model->generateDraft());
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Email not loaded"));
    EXPECT_TRUE(chatRequests().isEmpty());
    fake.enqueue("POST", kDraftsPath, draftAnswer(QStringLiteral("d-1")));
    await(model->saveDraft());
    const QString text = savedMessageText();
    EXPECT_FALSE(text.contains(QStringLiteral("In-Reply-To")));
    EXPECT_FALSE(text.contains(QStringLiteral("References")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nCc: "))) << text.toStdString();
    EXPECT_FALSE(QJsonDocument::fromJson(fake.requests("POST", kDraftsPath).last().body)
                     .object()["message"]
                     .toObject()
                     .contains(QStringLiteral("threadId")));
}

TEST_F(DraftComposerTest, aCachedDraftTakesTheFetchedRecipientAndSubject)
{
    cache.insert(item().id(), {QStringLiteral("old@example.org"), std::nullopt,
                               QStringLiteral("Re: old"), QStringLiteral("Cached words")});
    const auto model = opened();
    EXPECT_EQ(model->state(), DraftComposerViewModel::State::ready);
    EXPECT_EQ(model->draftBody(), QStringLiteral("Cached words"));
    EXPECT_EQ(model->toAddress(), QStringLiteral("bob@example.org"));
    EXPECT_EQ(model->subject(), QStringLiteral("Re: Quarterly plan"));
}

TEST_F(DraftComposerTest, failuresShowTheirTextAndLeaveTheDraft)
{
    auto model = opened();
    model->setDraftBody(QStringLiteral("My words"));
    fake.enqueue("POST", kChatPath, FakeAnswer::text("{}", 401));
    await(model->applyModification(DraftModification::simplify));
    EXPECT_EQ(model->errorMessage(),
              QStringLiteral("Invalid API key. Please check your OpenAI API key."));
    EXPECT_EQ(model->draftBody(), QStringLiteral("My words"));
    EXPECT_FALSE(cache.cachedDraft(item().id()));

    // Refused, and refused again after the one refresh.
    fake.enqueue("POST", kDraftsPath, FakeAnswer::text("", 401));
    fake.enqueue("POST", kTokenPath, tokenAnswer(QStringLiteral("a-2")));
    fake.enqueue("POST", kDraftsPath, FakeAnswer::text("", 401));
    await(model->saveDraft());
    EXPECT_EQ(model->errorMessage(),
              QStringLiteral("Failed to save draft: Unauthorized - please reconnect your Google "
                             "account"));
    EXPECT_TRUE(model->savedDraftId().isEmpty());

    // A modification of an empty draft does nothing at all.
    model->setDraftBody({});
    const qsizetype sent = chatRequests().size();
    await(model->applyModification(DraftModification::longer));
    EXPECT_EQ(chatRequests().size(), sent);
    EXPECT_EQ(model->state(), DraftComposerViewModel::State::error);
}

TEST_F(DraftComposerTest, withTheAISwitchedOffTheComposerWritesNothing)
{
    aiEnabled = false;
    auto model = opened();
    EXPECT_FALSE(model->aiAvailable());
    await(model->generateDraft());
    EXPECT_EQ(model->errorMessage(),
              QStringLiteral("AI is not configured. Add your OpenAI API key in Settings."));
    EXPECT_TRUE(chatRequests().isEmpty());
}

// The availability is a keychain lookup: typing must not repeat it, the switch must.
TEST_F(DraftComposerTest, theAIIsLookedUpAtChangesOfStateNotAtEveryKeystroke)
{
    auto model = opened();
    ASSERT_TRUE(model->aiAvailable());
    QSignalSpy notices(model.get(), &DraftComposerViewModel::aiAvailableChanged);
    const int reads = aiReads;
    for (const char* typed : {"H", "Hi", "Hi!"}) {
        model->setDraftBody(QString::fromUtf8(typed));
        EXPECT_TRUE(model->aiAvailable());
    }
    EXPECT_EQ(aiReads, reads);
    EXPECT_EQ(notices.size(), 0);

    aiEnabled = false;
    model->refreshAIAvailable();
    EXPECT_FALSE(model->aiAvailable());
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(DraftComposerTest, workEndingAfterTheSheetClosedTouchesNoModel)
{
    auto model = opened();
    fake.enqueue("POST", kChatPath, [] {
        FakeAnswer a = chatAnswer(QStringLiteral("Late reply"));
        a.delay = std::chrono::milliseconds(300);
        return a;
    }());
    model->requestGenerate();
    ASSERT_EQ(model->state(), DraftComposerViewModel::State::generatingDraft);
    model.reset();
    // The reply still reaches the item's cached draft, with the fields the sheet showed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.cachedDraft(item().id()).has_value(); },
                                int(kWaitLimit.count())));
    EXPECT_EQ(cache.cachedDraft(item().id())->body, QStringLiteral("Late reply"));
    EXPECT_EQ(cache.cachedDraft(item().id())->to, QStringLiteral("bob@example.org"));

    // A save that ends after the sheet closed still drops the cached copy.
    auto saving = opened();
    saving->setDraftBody(QStringLiteral("Late reply"));
    FakeAnswer slow = draftAnswer(QStringLiteral("d-2"));
    slow.delay = std::chrono::milliseconds(300);
    fake.enqueue("POST", kDraftsPath, slow);
    saving->requestSave();
    saving.reset();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !cache.cachedDraft(item().id()); }, int(kWaitLimit.count())));
}

// A sign-out ends the scope and then wipes the cache; answers arriving later must not put the
// previous user's mail text back, whether the sheet is still open or not.
TEST_F(DraftComposerTest, workEndingAfterSignOutWritesNoCache)
{
    enum class Work
    {
        generateOpen,
        generateClosed,
        saveClosed,
    };
    for (const Work work : {Work::generateOpen, Work::generateClosed, Work::saveClosed}) {
        session.begin(QStringLiteral("8E0C1F52-0000-4000-8000-0000000000AA"));
        auto model = opened();
        FakeAnswer slow = work == Work::saveClosed ? draftAnswer(QStringLiteral("d-3"))
                                                   : chatAnswer(QStringLiteral("Late reply"));
        slow.delay = std::chrono::milliseconds(300);
        QCoro::Task<> pending;
        if (work == Work::saveClosed) {
            model->setDraftBody(QStringLiteral("Typed"));
            fake.enqueue("POST", kDraftsPath, slow);
            pending = model->saveDraft();
        } else {
            fake.enqueue("POST", kChatPath, slow);
            pending = model->generateDraft();
        }
        ASSERT_TRUE(model->isBusy());
        if (work != Work::generateOpen)
            model.reset();
        session.end();
        cache.clear();
        await(std::move(pending));
        EXPECT_FALSE(defaults.contains(DraftCache::kCacheKey)) << int(work);
        EXPECT_FALSE(cache.cachedDraft(item().id())) << int(work);
        if (model) {
            EXPECT_TRUE(model->draftBody().isEmpty());
        }
    }
}

TEST_F(DraftComposerTest, aCopyIsConfirmedForAWhile)
{
    auto model = opened();
    model->setDraftBody(QStringLiteral("Copy me"));
    model->copyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Copy me"));
    EXPECT_TRUE(model->hasCopied());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->hasCopied(); }, int(kWaitLimit.count())));
}

TEST_F(DraftComposerTest, anUnreadableCacheIsKeptAsideNotOverwritten)
{
    defaults.setData(DraftCache::kCacheKey, "{\"k\": {\"to\": 5}}");
    // Launches that save nothing keep one copy, not one more each.
    EXPECT_FALSE(DraftCache(defaults, clock).cachedDraft(QStringLiteral("k")));
    DraftCache damaged(defaults, clock);
    EXPECT_FALSE(damaged.cachedDraft(QStringLiteral("k")));
    damaged.insert(QStringLiteral("new"), {QStringLiteral("a@x.org"), std::nullopt,
                                           QStringLiteral("Re: x"), QStringLiteral("body")});
    const QStringList aside = defaults.keys(DraftCache::kCacheKey + QStringLiteral(".damaged-"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(defaults.data(aside.first()), QByteArray("{\"k\": {\"to\": 5}}"));
    // The next start reads the new map whole.
    EXPECT_TRUE(DraftCache(defaults, clock).cachedDraft(QStringLiteral("new")));

    // A sign-out forgets the copy too: it holds the previous user's text.
    DraftCache(defaults, clock).clear();
    EXPECT_FALSE(DraftCache(defaults, clock).cachedDraft(QStringLiteral("new")));
    EXPECT_TRUE(defaults.keys(DraftCache::kCacheKey).isEmpty());
}
