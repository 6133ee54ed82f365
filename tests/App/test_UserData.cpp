// Two users on one machine, over the application's real object graph and a real ovra-server:
// what one makes stays theirs across the other's sessions, and what one connected never
// reaches the other's cloud, even when the last session ended without its wipe.
#include "AppContextTest.h"
#include "AppDelegate.h"
#include "AppPaths.h"
#include "Await.h"
#include "EngineFakes.h"
#include "EngineSignals.h"
#include "GoogleKeychainManager.h"
#include "HistoryViewModel.h"
#include "HoldingRelay.h"
#include "NotesViewModel.h"
#include "SecretStoreStatus.h"
#include "Sqlite.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseError.h"
#include "SupabaseKeychainStorage.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kUserDataPassword = QStringLiteral("secret-pass");
const QString kAnnEmail = QStringLiteral("ann@example.com");
const QString kBobEmail = QStringLiteral("bob@example.com");

/// What a user finds of their own on the screens and in their cloud streak row.
struct SeenByUser
{
    QStringList history;
    QStringList notes;
    QStringList pendingReminders;
    bool summary = false;
    std::optional<QString> brief;
    int streak = 0;

    bool operator==(const SeenByUser&) const = default;
};

void PrintTo(const SeenByUser& s, std::ostream* os)
{
    *os << "history " << s.history.join(u'|').toStdString() << ", notes "
        << s.notes.join(u'|').toStdString() << ", reminders "
        << s.pendingReminders.join(u'|').toStdString() << ", summary " << s.summary << ", brief "
        << s.brief.value_or(QStringLiteral("none")).toStdString() << ", streak " << s.streak;
}

/// Items in memory, read the way the secret service is read from the GUI thread: the event loop
/// turns while the answer comes, so a timer due meanwhile runs inside the read (a restored
/// session's sign-in, say, while the graph is still being built). It can refuse removals, or
/// the next reads of the stored session, as a locked collection does.
class LoopTurningKeychain : public InMemoryKeychain
{
public:
    bool refusesRemovals = false;
    int refusedSessionReads = 0;

    std::optional<QByteArray> load(const QString& service, const QString& account) override
    {
        QEventLoop answer;
        QTimer::singleShot(std::chrono::milliseconds(20), &answer, &QEventLoop::quit);
        answer.exec(QEventLoop::ExcludeUserInputEvents);
        if (service == SupabaseKeychainStorage::kService && refusedSessionReads > 0) {
            --refusedSessionReads;
            throw KeychainError(kLocked);
        }
        return InMemoryKeychain::load(service, account);
    }
    void remove(const QString& service, const QString& account) override
    {
        if (refusesRemovals)
            throw KeychainError(kLocked);
        InMemoryKeychain::remove(service, account);
    }
    void removeAll(const QString& service) override
    {
        if (refusesRemovals)
            throw KeychainError(kLocked);
        InMemoryKeychain::removeAll(service);
    }

private:
    static inline const QString kLocked = QStringLiteral("The collection is locked");
};

class UserDataTest : public AppContextTest
{
protected:
    void SetUp() override
    {
        keychainSeam = &loopTurningKeychain;
        AppContextTest::SetUp();
    }

    LoopTurningKeychain loopTurningKeychain;

    bool signIn(const QString& email)
    {
        if (!m_signedUp.contains(email)) {
            server.signUp(email, kUserDataPassword);
            m_signedUp.append(email);
        }
        return signInAs(email, kUserDataPassword);
    }
    bool signOut() { return signOutThroughTheClient(); }

    /// The signed-in user signs out with the store refusing the wipe's removals; `next` signs in,
    /// waits, and begins once Try Again, with the store answering, finishes the wipe.
    bool signInAfterARefusedWipe(const QString& next)
    {
        loopTurningKeychain.refusesRemovals = true;
        if (!signOut() || !signIn(next))
            return false;
        loopTurningKeychain.refusesRemovals = false;
        await(context->supabase.retrySecretStore());
        return QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000);
    }

    /// The next launch, with the store answering, ends the stored session again instead of
    /// resuming it and finishes the wipe: nobody is signed in meanwhile.
    void expectTheStoredSessionEndedAgainAtTheLaunch()
    {
        startContext(server.baseUrl());
        QSignalSpy signedIn(&context->supabase, &SupabaseManager::isAuthenticatedChanged);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return loopTurningKeychain.count(SupabaseKeychainStorage::kService) == 0 &&
                       !context->localDataOwner.userId();
            },
            10000))
            << "signed in again as: " << context->supabase.currentUserId().toStdString();
        EXPECT_TRUE(signedIn.isEmpty());
        EXPECT_FALSE(hasAccounts());
    }

    Signal item(const QString& id, const QString& title) const
    {
        Signal s;
        s.key = {SignalSource::gmail, QStringLiteral("acct"), id, std::nullopt};
        s.source = SignalSource::gmail;
        s.sourceId = id;
        s.title = title;
        s.timestamp = context->clock.now();
        return s;
    }

    /// A done through the engine, once its streak has reached the back end.
    bool done(const Signal& s)
    {
        QSignalSpy syncing(&context->streakSync, &StreakSyncManager::isSyncingChanged);
        context->engine.markDone(s);
        return QTest::qWaitFor(
            [&] { return syncing.size() >= 2 && !context->streakSync.isSyncing(); }, 10000);
    }

    /// A note on `s` with a reminder an hour ahead, an AI summary and the brief of the day.
    void makeThings(const Signal& s, const QString& words)
    {
        ReminderService& service = context->reminderService;
        const ProcessNoteResult note = service.processNote(words, s);
        const ProcessNoteResult reminded =
            service.addReminder(note.note.id, s, QStringLiteral("Call about ") + words,
                                context->clock.now().addSecs(3600));
        ASSERT_TRUE(reminded.notificationScheduled);
        AISummaryResult summary;
        summary.oneLiner = words;
        summary.summary = words;
        context->summaryCache.store(summary, s.sourceId, s.timestamp);
        context->summaryCache.saveMorningBrief(QStringLiteral("Brief: ") + words, 1);
    }

    SeenByUser seen(const QStringList& summaryKeys)
    {
        SeenByUser out;
        HistoryViewModel history(context->ledger, context->defaults, context->clock,
                                 context->browser);
        await(history.loadDecisions());
        for (const Decision& d : history.decisions())
            out.history.append(d.signalTitle);
        out.history.sort();
        for (const SignalNote& n : context->reminderStore.allNotes())
            out.notes.append(n.text);
        for (const UserNotificationRequest& r :
             context->userNotifications.pendingNotificationRequests())
            if (r.content.categoryIdentifier == ReminderNotificationService::kCategoryIdentifier)
                out.pendingReminders.append(r.content.body);
        for (const QString& key : summaryKeys)
            out.summary = out.summary || context->summaryCache.cachedSummary(key, {}).has_value();
        out.brief = context->summaryCache.getMorningBrief(1);
        out.streak = context->todayStreak.currentStreak();
        return out;
    }

    /// The signed-in user's cloud streak, 0 without a row.
    int cloudStreak()
    {
        const QJsonArray rows = await(
            context->supabase.client().from(QStringLiteral("user_streaks")).select().execute());
        return rows.isEmpty() ? 0 : rows[0][u"current_streak"].toInt();
    }

    QJsonArray rows(const QString& table)
    {
        return await(context->supabase.client().from(table).select().execute());
    }

    /// A Google account and a Slack workspace with its token, connected by `name`.
    void connectAccounts(const QString& name)
    {
        const OAuthTokens tokens{QStringLiteral("ya29.") + name, QStringLiteral("1//") + name,
                                 context->clock.now().addSecs(3600), QStringLiteral("Bearer")};
        await(context->googleAccounts.addOrUpdateAccount(
            name + QStringLiteral("-sub"), name + QStringLiteral("@gmail.example"), {}, tokens));
        SlackWorkspace workspace;
        workspace.id = QUuid::createUuid();
        workspace.teamId = QStringLiteral("T-") + name;
        workspace.teamName = name + QStringLiteral("'s team");
        workspace.userId = QStringLiteral("U-") + name;
        workspace.userName = name;
        workspace.addedAt = context->clock.now();
        ASSERT_TRUE(await(context->slackKeychain.saveWorkspace(workspace)));
        ASSERT_TRUE(await(context->slackKeychain.saveTokens(
            {workspace.id, QStringLiteral("xoxp-") + name, {}, {}})));
    }
    /// Every session of the user the client holds a session of ends on the server, as a
    /// password reset or a sign-out of every device elsewhere does.
    void endSessionElsewhere()
    {
        SupabaseClient& client = context->supabase.client();
        const QString token = client.auth().currentSession()->accessToken;
        const SupabaseResponse loggedOut = await(
            client.send("POST",
                        client.endpoint(QStringLiteral("auth/v1/logout"),
                                        {{QStringLiteral("scope"), QStringLiteral("global")}}),
                        client.headersWithToken(token)));
        ASSERT_TRUE(loggedOut.ok()) << loggedOut.status;
    }
    /// The session ended as a sign-out the back end asked for: its reason is told, and the
    /// user's connected accounts and stored session are gone.
    bool endedWithItsReason()
    {
        return QTest::qWaitFor(
            [&] {
                return !context->supabase.signedOutReason().isEmpty() &&
                       !context->supabase.isAuthenticated() && !hasAccounts() &&
                       loopTurningKeychain.count(SupabaseKeychainStorage::kService) == 0;
            },
            10000);
    }
    /// Retries of a failed refresh come quickly.
    void retrySoon()
    {
        SupabaseAuth::Timing timing;
        timing.retryDelay = std::chrono::milliseconds(100);
        context->supabase.client().auth().setTiming(timing);
    }
    /// The user the back-end client holds a session of, whether or not it has begun here.
    QString signedInToTheBackEnd()
    {
        const auto session = context->supabase.client().auth().currentSession();
        return session ? session->user.idString() : QString();
    }
    /// The store refuses removals, or every call as a locked keyring does.
    void refuse(bool everyCall, bool refusing)
    {
        if (everyCall)
            loopTurningKeychain.setFailing(refusing);
        else
            loopTurningKeychain.refusesRemovals = refusing;
    }
    bool hasAccounts()
    {
        return !context->googleAccounts.googleAccounts().isEmpty() ||
               !context->slackKeychain.loadWorkspaces().isEmpty();
    }

    /// Signs `email` up and leaves their session in the store, as a run that signed them in
    /// and ended would.
    void storeSessionOf(const QString& email, Keychain& keychain)
    {
        const QJsonObject answer = server.signUp(email, kUserDataPassword);
        m_signedUp.append(email);
        const SupabaseSession session =
            SupabaseSession::fromJson(answer, QDateTime::currentDateTimeUtc());
        keychain.save(SupabaseKeychainStorage::kService, SupabaseAuth::kStorageKey,
                      QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact));
    }

private:
    QStringList m_signedUp;
};

} // namespace

TEST_F(UserDataTest, WhatAUserMadeStaysTheirsAcrossAnotherUsersSession)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    ASSERT_TRUE(await(context->reminderNotifications.requestAuthorization()));
    // Ann's streak runs two days: yesterday's done and today's.
    Decision yesterday;
    yesterday.id = QUuid::createUuid();
    yesterday.key = {SignalSource::gmail, QStringLiteral("acct"), QStringLiteral("y"),
                     std::nullopt};
    yesterday.timestamp = context->clock.now().addDays(-1);
    yesterday.signalTitle = QStringLiteral("Ann's old thread");
    ASSERT_TRUE(context->ledger.apply(yesterday));
    const Signal annItem = item(QStringLiteral("ann-1"), QStringLiteral("Ann's budget"));
    ASSERT_TRUE(done(annItem));
    makeThings(item(QStringLiteral("ann-2"), QStringLiteral("Ann's offsite")),
               QStringLiteral("ann offsite"));
    const QStringList keys{QStringLiteral("ann-2"), QStringLiteral("bob-2")};
    const SeenByUser ann = seen(keys);
    ASSERT_EQ(ann.history.size(), 3) << "yesterday's done, today's done, the reminder";
    ASSERT_EQ(ann.notes, QStringList{QStringLiteral("ann offsite")});
    ASSERT_EQ(ann.pendingReminders.size(), 1);
    ASSERT_TRUE(ann.summary);
    ASSERT_TRUE(ann.brief);
    ASSERT_EQ(ann.streak, 2);
    ASSERT_EQ(cloudStreak(), 2);

    ASSERT_TRUE(signOut());
    EXPECT_EQ(seen(keys), SeenByUser{}) << "signed out, nobody's data is open";

    ASSERT_TRUE(signIn(kBobEmail));
    EXPECT_EQ(seen(keys), SeenByUser{});
    ASSERT_TRUE(done(item(QStringLiteral("bob-1"), QStringLiteral("Bob's invoice"))));
    makeThings(item(QStringLiteral("bob-2"), QStringLiteral("Bob's trip")),
               QStringLiteral("bob trip"));
    const SeenByUser bob = seen(keys);
    EXPECT_EQ(bob.history.size(), 2);
    EXPECT_FALSE(bob.history.contains(QStringLiteral("Ann's budget")));
    EXPECT_EQ(bob.notes, QStringList{QStringLiteral("bob trip")});
    EXPECT_EQ(bob.pendingReminders.size(), 1);
    EXPECT_EQ(bob.brief, QStringLiteral("Brief: bob trip"));
    EXPECT_EQ(bob.streak, 1);
    EXPECT_EQ(cloudStreak(), 1);

    // Ann finds all of hers, at once and at the next launch; Bob's stays his.
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(signIn(kAnnEmail));
    EXPECT_EQ(seen(keys), ann);
    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    EXPECT_EQ(seen(keys), ann);
    EXPECT_EQ(cloudStreak(), 2);
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(signIn(kBobEmail));
    EXPECT_EQ(seen(keys), bob);
}

// The last session ended without its wipe: its stored session was missing or did not decode at
// the next start, the app ended after the sign-out had removed it, or the next user's sign-in
// began the wipe and the app ended during it. That user's accounts are gone before the next
// user's session begins, and none reaches the next user's cloud.
TEST_F(UserDataTest, AnUncleanEndLeavesNothingForTheNextUsersCloud)
{
    struct Case
    {
        const char* name;
        std::function<void(Keychain&, const QString& next)> endSession;
    };
    const QString service = SupabaseKeychainStorage::kService;
    const QString item = SupabaseAuth::kStorageKey;
    const QList<Case> cases{
        {"stored session undecodable",
         [&](Keychain& k, const QString&) { k.save(service, item, QByteArray("{not a session")); }},
        {"ended during the wipe", [&](Keychain& k, const QString&) { k.remove(service, item); }},
        {"next user's session restored",
         [this](Keychain& k, const QString& next) { storeSessionOf(next, k); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString next = QStringLiteral("next%1@example.com").arg(n);
        startContext(server.baseUrl());
        ASSERT_TRUE(signIn(QStringLiteral("last%1@example.com").arg(n)));
        connectAccounts(QStringLiteral("last"));

        // The app ends with the user signed in; the session item is then lost, removed or
        // replaced by the next user's.
        context.reset();
        c.endSession(loopTurningKeychain, next);
        startContext(server.baseUrl());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hasAccounts(); }, 10000))
            << "the last user's accounts are wiped at the start";

        ASSERT_TRUE(signIn(next));
        EXPECT_TRUE(context->googleAccounts.googleAccounts().isEmpty());
        EXPECT_TRUE(rows(QStringLiteral("connected_accounts")).isEmpty());
        EXPECT_TRUE(rows(QStringLiteral("account_tokens")).isEmpty());
        ASSERT_TRUE(signOut());
    }
}

// The secret store refuses the sign-out wipe's removals: the owner record keeps naming the user
// who left, and the next user's session, restored at the next launch with the store answering
// again, begins only once the wipe is finished, with nothing of the last user's.
TEST_F(UserDataTest, AWipeTheSecretStoreRefusedKeepsTheLastUsersAccountsFromTheNextUsersCloud)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    const QString ann = context->supabase.currentUserId();
    connectAccounts(QStringLiteral("ann"));
    loopTurningKeychain.refusesRemovals = true;
    ASSERT_TRUE(signOut());
    EXPECT_EQ(context->localDataOwner.userId(), ann);
    EXPECT_TRUE(context->supabase.wipeUnfinished()) << "the user is told";

    ASSERT_TRUE(signIn(kBobEmail));
    const QString bob = signedInToTheBackEnd();
    EXPECT_FALSE(context->supabase.isAuthenticated()) << "Bob's session waits for the wipe";
    EXPECT_EQ(context->localDataOwner.userId(), ann);
    EXPECT_TRUE(context->supabase.wipeUnfinished());
    EXPECT_TRUE(rows(QStringLiteral("connected_accounts")).isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("account_tokens")).isEmpty());

    // Bob's session is restored at the next launch, with the store answering again.
    loopTurningKeychain.refusesRemovals = false;
    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return context->supabase.isAuthenticated() && !hasAccounts(); }, 10000));
    EXPECT_EQ(context->supabase.currentUserId(), bob);
    EXPECT_EQ(context->localDataOwner.userId(), bob);
    EXPECT_FALSE(context->supabase.wipeUnfinished());
    EXPECT_EQ(loopTurningKeychain.count(SlackKeychainManager::kService), 0);
    EXPECT_EQ(loopTurningKeychain.count(QString::fromLatin1(GoogleKeychainManager::kService)), 0)
        << "Ann's Google token";
    EXPECT_TRUE(rows(QStringLiteral("connected_accounts")).isEmpty());
}

// Another user signs in while the last user's wipe is unfinished, whether the store refuses
// only removals or every call (a locked keyring whose unlock was dismissed): their session waits
// at the sign-in screen, Try Again fails while the store still refuses, and once it answers the
// wipe is finished and only then does their session begin, with nothing of the last user's.
TEST_F(UserDataTest, AnotherUsersSessionBeginsOnlyOnceTheLastUsersWipeIsFinished)
{
    for (const bool everyCall : {false, true}) {
        SCOPED_TRACE(everyCall ? "the store refuses every call" : "the store refuses removals");
        ASSERT_TRUE(signIn(kAnnEmail));
        const QString ann = context->supabase.currentUserId();
        connectAccounts(QStringLiteral("ann"));
        refuse(everyCall, true);
        ASSERT_TRUE(signOut());
        ASSERT_TRUE(context->supabase.wipeUnfinished());

        ASSERT_TRUE(signIn(kBobEmail));
        const QString bob = signedInToTheBackEnd();
        EXPECT_FALSE(context->supabase.isAuthenticated());
        EXPECT_TRUE(context->supabase.currentUserId().isEmpty());
        EXPECT_FALSE(context->supabase.session().current().isActive());
        await(context->supabase.retrySecretStore());
        EXPECT_FALSE(context->supabase.isAuthenticated()) << "the store still refuses";
        EXPECT_EQ(context->localDataOwner.userId(), ann);
        EXPECT_TRUE(context->supabase.wipeUnfinished());

        refuse(everyCall, false);
        await(context->supabase.retrySecretStore());
        ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
        EXPECT_EQ(context->supabase.currentUserId(), bob);
        EXPECT_FALSE(hasAccounts());
        EXPECT_EQ(loopTurningKeychain.count(SlackKeychainManager::kService), 0);
        EXPECT_EQ(context->localDataOwner.userId(), bob);
        EXPECT_FALSE(context->supabase.wipeUnfinished());
        EXPECT_TRUE(rows(QStringLiteral("connected_accounts")).isEmpty());
        ASSERT_TRUE(signOut());
    }
}

// The store refuses every call from the first user's sign-out on, so the second user's session
// is not stored either: the item left is the first user's ended session, and the next launch,
// with the store answering, ends it again instead of signing that user back in.
TEST_F(UserDataTest, ASignedOutSessionIsNotResumedAfterAnotherUsersUnsavedSignIn)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    connectAccounts(QStringLiteral("ann"));
    loopTurningKeychain.setFailing(true);
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(signIn(kBobEmail));

    context.reset();
    loopTurningKeychain.setFailing(false);
    ASSERT_EQ(loopTurningKeychain.count(SupabaseKeychainStorage::kService), 1);
    expectTheStoredSessionEndedAgainAtTheLaunch();
}

// The next user's session began once the last user's refused wipe was finished: the local data
// is theirs from then on, so their next launch wipes none of their own work.
TEST_F(UserDataTest, TheNextUsersOwnWorkSurvivesTheirNextLaunch)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    connectAccounts(QStringLiteral("ann"));
    ASSERT_TRUE(signInAfterARefusedWipe(kBobEmail));
    const QString bob = context->supabase.currentUserId();
    context->draftCache.insert(QStringLiteral("gmail:b:m"),
                               {QStringLiteral("carol@example.org"), std::nullopt,
                                QStringLiteral("Re: trip"), QStringLiteral("Bob's words")});

    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    EXPECT_EQ(context->supabase.currentUserId(), bob);
    EXPECT_TRUE(context->draftCache.cachedDraft(QStringLiteral("gmail:b:m")));
    EXPECT_EQ(context->localDataOwner.userId(), bob);
}

// Both users' sign-out wipes are refused in turn: what the second user connected never reaches
// the first, whose session waits for the second user's wipe as the second waited for theirs.
TEST_F(UserDataTest, WhatTheNextUserLeftNeverReachesTheLastUser)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    const QString ann = context->supabase.currentUserId();
    ASSERT_TRUE(signInAfterARefusedWipe(kBobEmail));
    connectAccounts(QStringLiteral("bob"));
    loopTurningKeychain.refusesRemovals = true;
    ASSERT_TRUE(signOut());

    ASSERT_TRUE(signIn(kAnnEmail));
    EXPECT_FALSE(context->supabase.isAuthenticated()) << "Ann's session waits for Bob's wipe";
    loopTurningKeychain.refusesRemovals = false;
    await(context->supabase.retrySecretStore());
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    EXPECT_EQ(context->supabase.currentUserId(), ann);
    EXPECT_FALSE(hasAccounts()) << "Bob's workspace";
    EXPECT_EQ(loopTurningKeychain.count(SlackKeychainManager::kService), 0);
}

// The secret store refuses to remove the stored session at sign-out: the next launch, with the
// store answering again, does not sign the user back in from it, and finishes the wipe.
TEST_F(UserDataTest, ASessionTheStoreKeptAtSignOutDoesNotSignTheUserBackIn)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    connectAccounts(QStringLiteral("ann"));
    loopTurningKeychain.refusesRemovals = true;
    ASSERT_TRUE(signOut());
    ASSERT_EQ(loopTurningKeychain.count(SupabaseKeychainStorage::kService), 1);

    context.reset();
    loopTurningKeychain.refusesRemovals = false;
    expectTheStoredSessionEndedAgainAtTheLaunch();
}

// The secret store refuses the read of the stored session once at launch: nobody signed out,
// so nothing is wiped, and the user is told why they are not signed in. Once the store may
// answer (it announced a changed collection) the session is read again, and comes back with
// everything.
TEST_F(UserDataTest, ASessionTheSecretStoreCannotReadAtLaunchWipesNothing)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    const QString ann = context->supabase.currentUserId();
    connectAccounts(QStringLiteral("ann"));
    context->draftCache.insert(QStringLiteral("gmail:a:m"),
                               {QStringLiteral("bob@example.org"), std::nullopt,
                                QStringLiteral("Re: plan"), QStringLiteral("Private words")});

    context.reset();
    loopTurningKeychain.refusedSessionReads = 1;
    startContext(server.baseUrl());
    QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handled.isEmpty(); }, 10000));
    EXPECT_FALSE(context->supabase.isAuthenticated());
    EXPECT_TRUE(context->supabase.sessionReadError().contains(QStringLiteral("locked")));
    EXPECT_EQ(context->localDataOwner.userId(), ann);
    EXPECT_EQ(context->googleAccounts.googleAccounts().size(), 1);
    EXPECT_EQ(context->slackKeychain.loadWorkspaces().size(), 1);
    EXPECT_TRUE(context->draftCache.cachedDraft(QStringLiteral("gmail:a:m")));

    Q_EMIT systemEvents.secretStoreMayAnswer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 2; }, 10000));
    EXPECT_EQ(handled.last().value(0).value<AuthChangeEvent>(), AuthChangeEvent::InitialSession);
    EXPECT_TRUE(context->supabase.isAuthenticated());
    EXPECT_EQ(context->supabase.currentUserId(), ann);
    EXPECT_TRUE(context->supabase.sessionReadError().isEmpty());
    EXPECT_EQ(context->googleAccounts.googleAccounts().size(), 1);
    EXPECT_EQ(context->slackKeychain.loadWorkspaces().size(), 1);
    EXPECT_TRUE(context->draftCache.cachedDraft(QStringLiteral("gmail:a:m")));
}

// What a user had connected of this machine (its calendars, its reminders) comes back at their
// next sign-in after a wipe that ran while their session had not begun in this run: another user
// signed in while their stored session could not be read, or the start found none of theirs.
TEST_F(UserDataTest, AUsersLocalConnectionsComeBackAfterAWipeTheirSessionNeverSaw)
{
    const auto connected = [&] {
        QStringList names;
        if (context->calendars.isConnected())
            names << QStringLiteral("calendars");
        if (context->reminders.isConnected())
            names << QStringLiteral("reminders");
        return names.join(u'+').toStdString();
    };
    const struct
    {
        const char* name;
        QString user;
        bool sessionUnreadable;
    } cases[] = {
        {"another user signs in while the session cannot be read", kAnnEmail, true},
        {"the start finds no session of theirs", QStringLiteral("cleo@example.com"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine's consent, given once for every user of it.
        for (const auto type : {EventStore::EntityType::Event, EventStore::EntityType::Reminder})
            context->eventStore.setAuthorizationStatus(type,
                                                       EventStore::AuthorizationStatus::FullAccess);
        ASSERT_TRUE(signIn(c.user));
        ASSERT_TRUE(await(context->calendars.requestAccess()));
        ASSERT_TRUE(await(context->reminders.requestAccess()));

        // The app ends with the user signed in.
        context.reset();
        if (c.sessionUnreadable)
            loopTurningKeychain.refusedSessionReads = 1;
        else
            loopTurningKeychain.remove(SupabaseKeychainStorage::kService,
                                       SupabaseAuth::kStorageKey);
        startContext(server.baseUrl());
        if (c.sessionUnreadable) {
            QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !handled.isEmpty(); }, 10000));
            ASSERT_EQ(connected(), "calendars+reminders") << "nothing is wiped yet";
            ASSERT_TRUE(signIn(kBobEmail));
            EXPECT_EQ(connected(), "") << "another user finds them connected";
            ASSERT_TRUE(signOut());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !context->localDataOwner.userId(); }, 10000));
            EXPECT_EQ(connected(), "");
        }

        ASSERT_TRUE(signIn(c.user));
        EXPECT_EQ(connected(), "calendars+reminders");
        ASSERT_TRUE(signOut());
    }
}

// A launch puts back the pending reminders of the user whose folder opens: one whose time passed
// without a request (made while notifications were off) comes back a minute later, whether the
// user's session is restored at the launch or begins with a sign-in after it. The permission
// answers at once, before the folder opens either way.
TEST_F(UserDataTest, ALaunchPutsBackTheRemindersOfTheUserWhoseFolderOpens)
{
    for (const bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "session restored at the launch" : "sign-in after the launch");
        const QString email =
            restored ? QStringLiteral("restored@example.com") : QStringLiteral("later@example.com");
        ASSERT_TRUE(signIn(email));
        const QDateTime made = context->clock.now();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        ASSERT_TRUE(context->reminderStore.addReminder(
            {id, QStringLiteral("item-1"), QStringLiteral("Offsite"), SignalSource::gmail,
             QStringLiteral("n"), QStringLiteral("Call Bob"), made.addSecs(-3600),
             ReminderStatus::pending, made.addSecs(-7200)}));
        ASSERT_FALSE(context->userNotifications.nextFireTime(id));
        if (!restored) {
            ASSERT_TRUE(signOut());
        }

        startContext(server.baseUrl());
        AppDelegate delegate(context->analytics, context->userNotifications, context->eveningReport,
                             context->engine, context->supabase, context->callbacks);
        delegate.setReminderService(&context->reminderService);
        const QDateTime launched = context->clock.now();
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return context->reminderNotifications.checkAuthorizationStatus() ==
                       UserNotificationCenter::AuthorizationStatus::Authorized;
            },
            10000));
        if (restored) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
        } else {
            ASSERT_TRUE(signIn(email));
        }
        const QDateTime opened = context->clock.now();

        EXPECT_EQ(context->reminderStore.reminder(id)->status, ReminderStatus::dismissed);
        const QList<Reminder> pending = context->reminderStore.pendingReminders();
        ASSERT_EQ(pending.size(), 1);
        EXPECT_EQ(pending.first().intentSummary, QStringLiteral("Call Bob"));
        const QDateTime back = pending.first().triggerTime;
        EXPECT_GE(back, launched.addSecs(60));
        EXPECT_LE(back, opened.addSecs(60));
        EXPECT_EQ(context->userNotifications.nextFireTime(pending.first().id), back);
        ASSERT_TRUE(signOut());
    }
}

// A run that ended with its user signed in left a reminder due: it waits in that user's folder,
// even when a keychain read while the next graph is built turns the event loop.
TEST_F(UserDataTest, TheLastUsersDueReminderWaitsInTheirFolderWhileTheGraphIsBuilt)
{
    context.reset();
    const QString owner = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    LocalDataOwner(UserDefaults::standard()).set(owner);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    {
        // Added two hours ago, due an hour ago.
        const ManualClock past(QDateTime::currentDateTimeUtc().addSecs(-7200));
        UserNotificationCenter last(past, notifications,
                                    AppPaths::dataFile(QStringLiteral("notifications.json")));
        UserNotificationRequest request;
        request.identifier = id;
        request.content.body = QStringLiteral("You asked me to remind you:\nCall Bob");
        request.content.categoryIdentifier = ReminderNotificationService::kCategoryIdentifier;
        request.trigger = UserNotificationTrigger::date(past.now().addSecs(3600));
        last.add(request);
    }

    startContext(server.baseUrl());
    // The start finishes the wipe left for nobody signed in: the event loop has run meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context->localDataOwner.userId(); }, 10000));
    for (const auto& shown : notifications.presented())
        EXPECT_NE(shown.identifier, id) << "shown to whoever is at the machine";
    EXPECT_FALSE(context->userNotifications.nextFireTime(id));
    QFile aside(UserDataFolder::folderOf(owner) + QStringLiteral("/reminder_notifications.json"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_TRUE(aside.readAll().contains(id.toUtf8()));
}

// The user's settings cannot be opened in their folder (here a file stands where the users'
// folders go): the notes of earlier versions stay in the shared store rather than move into one
// in memory, lost at sign-out, and move at the next opening that can keep them.
TEST_F(UserDataTest, SharedNotesStayWhereTheyAreWhenTheUsersSettingsCannotBeOpened)
{
    const QString earlier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    {
        ReminderStore shared(context->defaults, context->clock);
        const QDateTime now = context->clock.now();
        ASSERT_TRUE(shared.addNote({earlier, std::nullopt, std::nullopt, std::nullopt,
                                    QStringLiteral("earlier note"), now, now, std::nullopt}));
    }
    const QString users = AppPaths::dataDir() + QStringLiteral("/users");
    ASSERT_FALSE(QFile::exists(users));
    {
        QFile blocker(users);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString userId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    context->userData.open(userId);
    EXPECT_FALSE(context->defaults.keys(ReminderStore::kNotesKey).isEmpty())
        << "still in the shared store";
    context->userData.close();

    ASSERT_TRUE(QFile::remove(users));
    context->userData.open(userId);
    QStringList notes;
    for (const SignalNote& n : context->reminderStore.allNotes())
        notes.append(n.text);
    EXPECT_EQ(notes, QStringList{QStringLiteral("earlier note")});
    EXPECT_TRUE(context->defaults.keys(ReminderStore::kNotesKey).isEmpty());
    context->userData.close();
}

// Typing has not paused when the session ends: the text is stored in the user's folder before
// it closes, and the user finds it at their next sign-in.
TEST_F(UserDataTest, TextTypedJustBeforeASignOutIsKept)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    NotesViewModel notes(context->reminderStore, context->clock, context->browser);
    notes.newNote();
    const QString id = notes.editor().value(QStringLiteral("id")).toString();
    const QString ann = context->supabase.currentUserId();
    notes.editText(QStringLiteral("Ask Bob about the offsite"));
    ASSERT_TRUE(signOut());
    {
        // Read at once, before the editor's pause could store it in a folder opened again.
        UserDefaults annsStore(UserDataFolder::folderOf(ann) + QStringLiteral("/defaults.sqlite"));
        const auto stored = ReminderStore(annsStore, context->clock).note(id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->text.toStdString(), "Ask Bob about the offsite");
    }

    ASSERT_TRUE(signIn(kAnnEmail));
    ASSERT_TRUE(context->reminderStore.note(id));
    EXPECT_EQ(context->reminderStore.note(id)->text.toStdString(), "Ask Bob about the offsite");
}

// A sync run in flight when the session ends, whose source answers before the wipe reaches the
// engine: it ranks nothing against the closed ledger, so the item the user ignored stays away.
TEST_F(UserDataTest, ARunInFlightAtSignOutShowsNoIgnoredItemAgain)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    auto slack = std::make_shared<FakeAccounts>();
    context->sources.setAccountFactory(SyncProvider::slack, slack);
    const std::shared_ptr<FakeSource> source = slack->add(QStringLiteral("T1"));
    Signal ignored = signalOf(SignalSource::slack, QStringLiteral("ignored"));
    ignored.isDM = true;
    ignored.title = QStringLiteral("Ann's DM");
    ignored.participants = {QStringLiteral("carol@example.com")};
    ignored.timestamp = context->clock.now().addSecs(-600);
    source->answer = {ignored};
    ASSERT_EQ(await(context->engine.sync()).size(), 1);
    context->engine.ignore(ignored);
    ASSERT_TRUE(context->engine.currentFocusItems().isEmpty());

    source->hold();
    QCoro::Task<QList<FocusItem>> run = context->engine.sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->fetchCount == 2; }, 10000));
    // The source answers once the session has ended, and the run ends before the wipe goes on.
    QStringList publishedAtEnd;
    const QMetaObject::Connection atEnd = QObject::connect(
        &context->supabase.session(), &UserSession::ended, &context->supabase, [&] {
            source->open();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !context->engine.isLoading(); }, 10000));
            for (const FocusItem& item : context->engine.currentFocusItems())
                publishedAtEnd.append(item.signal.title);
        });
    const bool signedOut = signOut();
    QObject::disconnect(atEnd);
    ASSERT_TRUE(signedOut);
    const QList<FocusItem> result = await(std::move(run));
    EXPECT_TRUE(publishedAtEnd.isEmpty()) << publishedAtEnd.join(u',').toStdString();
    EXPECT_TRUE(result.isEmpty()) << result.first().signal.title.toStdString();
}

// The user's reminders cannot be set aside in their folder (here a file stands where it goes):
// none stays pending for whoever is at the machine, and the next opening schedules it again.
TEST_F(UserDataTest, AReminderThatCannotBeSetAsideDoesNotStayPending)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    ASSERT_TRUE(await(context->reminderNotifications.requestAuthorization()));
    context->reminderService.permissionAnswered();
    makeThings(item(QStringLiteral("ann-1"), QStringLiteral("Ann's offsite")),
               QStringLiteral("ann offsite"));
    const QStringList keys{QStringLiteral("ann-1")};
    ASSERT_EQ(seen(keys).pendingReminders.size(), 1);

    const QString folder = UserDataFolder::folderOf(context->supabase.currentUserId());
    const QString moved = folder + QStringLiteral(".moved");
    ASSERT_TRUE(QDir().rename(folder, moved));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(signOut());
    EXPECT_EQ(seen(keys).pendingReminders.join(u'|').toStdString(), "");

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(moved, folder));
    ASSERT_TRUE(signIn(kAnnEmail));
    EXPECT_EQ(seen(keys).pendingReminders,
              QStringList{QStringLiteral("You asked me to remind you:\nCall about ann offsite")});
}

// The user's reminder notifications already on the desktop are taken off when their folder
// closes; another notification of the app stays.
TEST_F(UserDataTest, ShownRemindersLeaveTheDesktopAtSignOut)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    ASSERT_TRUE(await(context->reminderNotifications.requestAuthorization()));
    const Signal s = item(QStringLiteral("ann-1"), QStringLiteral("Ann's offsite"));
    const ProcessNoteResult note = context->reminderService.processNote(QStringLiteral("ann"), s);
    const QDateTime soon = context->clock.now().addSecs(2);
    const ProcessNoteResult reminded = context->reminderService.addReminder(
        note.note.id, s, QStringLiteral("Call about the offsite"), soon);
    ASSERT_TRUE(reminded.notificationScheduled);
    UserNotificationRequest other;
    other.identifier = QStringLiteral("evening-report");
    other.content.title = QStringLiteral("Evening");
    other.trigger = UserNotificationTrigger::date(soon);
    context->userNotifications.add(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.presented().size() == 2; }, 10000));

    ASSERT_TRUE(signOut());
    EXPECT_EQ(notifications.closed().join(u',').toStdString(), reminded.reminder->id.toStdString());
}

// Decisions and the intent cache of earlier versions, kept outside any user's folder, go to the
// first user who signs in; the next user finds neither.
TEST_F(UserDataTest, TheFirstUserAdoptsTheEarlierSharedStoreAndTheNextGetsNothing)
{
    context.reset();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        const ManualClock clock(now);
        PersistenceController shared(AppPaths::dataFile(QStringLiteral("Ovra.sqlite")));
        DecisionLedger earlier(shared, clock);
        earlier.loadCache();
        Decision decision;
        decision.id = QUuid::createUuid();
        decision.key = {SignalSource::gmail, QStringLiteral("acct"), QStringLiteral("old"),
                        std::nullopt};
        decision.timestamp = now.addSecs(-3600);
        decision.signalTitle = QStringLiteral("Earlier thread");
        ASSERT_TRUE(earlier.apply(decision));
        ClassificationResult intent;
        intent.intent = MessageIntent::directRequest;
        intent.confidence = 0.9;
        intent.classifiedAt = now.addSecs(-60);
        QFile cache(AppPaths::dataFile(QStringLiteral("intent_cache.json")));
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write(QJsonDocument(QJsonObject{{QStringLiteral("old"), intent.toJson()}}).toJson());
    }
    startContext(server.baseUrl());
    const QStringList keys;

    ASSERT_TRUE(signIn(kAnnEmail));
    EXPECT_EQ(seen(keys).history, QStringList{QStringLiteral("Earlier thread")});
    EXPECT_EQ(context->intentClassifier.cacheSize(), 1);
    EXPECT_FALSE(QFile::exists(AppPaths::dataFile(QStringLiteral("intent_cache.json"))));
    ASSERT_TRUE(signOut());

    ASSERT_TRUE(signIn(kBobEmail));
    EXPECT_TRUE(seen(keys).history.isEmpty());
    EXPECT_EQ(context->intentClassifier.cacheSize(), 0);
    const QString bobsFolder = UserDataFolder::folderOf(context->supabase.currentUserId());
    EXPECT_FALSE(QFile::exists(bobsFolder + QStringLiteral("/intent_cache.json")));
    ASSERT_TRUE(signOut());

    // Ann finds it again.
    ASSERT_TRUE(signIn(kAnnEmail));
    EXPECT_EQ(seen(keys).history, QStringList{QStringLiteral("Earlier thread")});
}

// The store refuses to keep the session at sign-in: the user is told, and the session is stored
// once the store may answer, so the next launch finds it.
TEST_F(UserDataTest, ASessionTheStoreRefusedToKeepIsStoredOnceTheStoreAnswers)
{
    loopTurningKeychain.setFailing(true);
    ASSERT_TRUE(signIn(kAnnEmail));
    ASSERT_TRUE(context->supabase.isAuthenticated());
    EXPECT_FALSE(context->supabase.sessionStorageError().isEmpty());

    loopTurningKeychain.setFailing(false);
    Q_EMIT systemEvents.secretStoreMayAnswer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return loopTurningKeychain.count(SupabaseKeychainStorage::kService) == 1 &&
                   context->supabase.sessionStorageError().isEmpty();
        },
        10000));
    const QString ann = context->supabase.currentUserId();
    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    EXPECT_EQ(context->supabase.currentUserId(), ann);
}

// A refused wipe whose owner record is gone (it could not be written, or predates the record):
// Try Again still finishes it.
TEST_F(UserDataTest, TryAgainFinishesARefusedWipeWithNoOwnerOnRecord)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    connectAccounts(QStringLiteral("ann"));
    loopTurningKeychain.refusesRemovals = true;
    ASSERT_TRUE(signOut());
    context->localDataOwner.clear();

    loopTurningKeychain.refusesRemovals = false;
    await(context->supabase.retrySecretStore());
    EXPECT_FALSE(hasAccounts());
    EXPECT_FALSE(context->supabase.wipeUnfinished());
}

// Every session of the user was ended elsewhere (a password reset, a sign-out of every session):
// the launch that finds the stored one ends it as a sign-out, wipes, and says why.
TEST_F(UserDataTest, ASessionTheBackEndEndedElsewhereEndsAtTheLaunch)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    connectAccounts(QStringLiteral("ann"));
    endSessionElsewhere();

    startContext(server.baseUrl());
    EXPECT_TRUE(endedWithItsReason()) << "signed in: " << context->supabase.isAuthenticated();
    EXPECT_FALSE(context->localDataOwner.userId());
}

// Whatever stands in front of the back end answers a 401 or a 403 of its own for a moment (a
// gateway reloading its keys, a firewall's challenge page), at the launch check and at a
// refresh: the session stays, nothing is wiped, and it goes on once requests pass again. The
// auth service's own refusal, through the same gateway, still ends it.
TEST_F(UserDataTest, OnlyTheAuthServicesOwnRefusalEndsASession)
{
    const struct
    {
        const char* name;
        int status;
        QByteArray body;
        QByteArray type;
    } gateways[] = {
        {"a 401 of its own", 401, R"({"message":"Invalid authentication credentials"})",
         "application/json"},
        {"a 403 challenge page", 403, "<html><body>Checking your browser</body></html>",
         "text/html"},
    };
    ASSERT_TRUE(signIn(kAnnEmail));
    connectAccounts(QStringLiteral("ann"));
    HoldingRelay gateway(server.baseUrl().port());
    const auto keptEverything = [&] {
        return context->supabase.isAuthenticated() && hasAccounts() &&
               context->supabase.signedOutReason().isEmpty() &&
               loopTurningKeychain.count(SupabaseKeychainStorage::kService) == 1;
    };
    for (const auto& g : gateways) {
        SCOPED_TRACE(g.name);
        gateway.answerInstead({"/auth/v1/user", "/auth/v1/token"}, g.status, g.body, g.type);
        const int before = gateway.answeredInstead();
        startContext(gateway.url());
        retrySoon();
        QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
        // The launch check, and the refresh it leads to, are refused by the gateway.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return gateway.answeredInstead() >= before + 2; }, 10000));
        gateway.stopAnswering();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !handled.isEmpty() && handled.last().value(0).value<AuthChangeEvent>() ==
                                                 AuthChangeEvent::TokenRefreshed;
            },
            10000))
            << "tried again, the session is refreshed";
        EXPECT_TRUE(keptEverything());

        gateway.answerInstead({"/auth/v1/token"}, g.status, g.body, g.type);
        EXPECT_TRUE(failureOf<SupabaseError>(context->supabase.client().auth().refreshSession()));
        EXPECT_TRUE(keptEverything()) << "a refresh refused by the gateway";
        gateway.stopAnswering();
    }

    endSessionElsewhere();
    (void)failureOf<SupabaseError>(context->supabase.client().auth().refreshSession());
    EXPECT_TRUE(endedWithItsReason());
}

// The session ends elsewhere (a password reset) while the app stays open: the next call the
// back end refuses leads to a refresh, and the refused refresh to the sign-out with its reason.
TEST_F(UserDataTest, ACallRefusedOnceTheSessionEndedElsewhereSignsOutWithItsReason)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    connectAccounts(QStringLiteral("ann"));
    endSessionElsewhere();
    context->engine.markDone(item(QStringLiteral("ann-1"), QStringLiteral("Ann's budget")));
    EXPECT_TRUE(endedWithItsReason()) << "signed in: " << context->supabase.isAuthenticated();
}

// A stored session waits at the launch for the last user's wipe; it was ended elsewhere
// meanwhile, so once the wipe is finished it gets the check every restored session gets.
TEST_F(UserDataTest, AStoredSessionThatWaitedForAWipeIsCheckedWhenItBegins)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    connectAccounts(QStringLiteral("ann"));
    loopTurningKeychain.refusesRemovals = true;
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(signIn(kBobEmail));
    ASSERT_TRUE(context->supabase.sessionWaiting());
    endSessionElsewhere();

    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.sessionWaiting(); }, 10000));
    loopTurningKeychain.refusesRemovals = false;
    await(context->supabase.retrySecretStore());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !context->supabase.signedOutReason().isEmpty() &&
                   !context->supabase.isAuthenticated() &&
                   loopTurningKeychain.count(SupabaseKeychainStorage::kService) == 0;
        },
        10000))
        << "signed in: " << context->supabase.isAuthenticated();
}

// A step of the wipe fails for a reason of Ovra's own files, not the keyring's: the next user
// still waits, the note names what is left without sending anyone to their keyring, and Try
// Again runs that step again.
TEST_F(UserDataTest, AWipeStepTheFilesRefusedIsNamedAndTriedAgain)
{
    ASSERT_TRUE(signIn(kAnnEmail));
    SqliteDatabase& db = context->persistence.database();
    db.exec(QStringLiteral("INSERT INTO IMAPAccountEntity (id, email) VALUES "
                           "('5B1D0C7E-0000-4000-8000-000000000001', 'ann@mail.example')"));
    db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE DELETE ON IMAPAccountEntity "
                           "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    SecretStoreStatus note(context->supabase);
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(context->supabase.wipeUnfinished());
    EXPECT_TRUE(note.shown());
    EXPECT_EQ(note.title(), QStringLiteral("Ovra could not clear the last account's data"));
    EXPECT_TRUE(note.message().contains(QStringLiteral("mail accounts")))
        << note.message().toStdString();
    EXPECT_FALSE(note.message().contains(QStringLiteral("keyring")))
        << note.message().toStdString();

    ASSERT_TRUE(signIn(kBobEmail));
    EXPECT_FALSE(context->supabase.isAuthenticated());
    EXPECT_TRUE(note.message().contains(QStringLiteral("Your sign-in goes on")));
    db.exec(QStringLiteral("DROP TRIGGER refuse"));
    note.retry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    EXPECT_FALSE(note.shown());
    auto count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM IMAPAccountEntity"));
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 0);
}
