// The calendars and reminders of this machine that a user connected go at sign-out with the rest
// of what they connected, and come back when the same user signs in again, as their IMAP
// accounts come back from the back end: over the application's object graph and a real
// ovra-server.
#include "AppContextTest.h"
#include "Await.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kConnectionsPassword = QStringLiteral("secret-pass");
const QString kConnectionsAnn = QStringLiteral("ann@example.com");
const QString kConnectionsBob = QStringLiteral("bob@example.com");

class LocalConnectionsTest : public AppContextTest
{
protected:
    void SetUp() override
    {
        AppContextTest::SetUp();
        server.signUp(kConnectionsAnn, kConnectionsPassword);
        server.signUp(kConnectionsBob, kConnectionsPassword);
        // The machine's consent, given once for every user of it.
        for (const auto type : {EventStore::EntityType::Event, EventStore::EntityType::Reminder})
            context->eventStore.setAuthorizationStatus(type,
                                                       EventStore::AuthorizationStatus::FullAccess);
    }

    bool signIn(const QString& email) { return signInAs(email, kConnectionsPassword); }
    bool signOut() { return signOutThroughTheClient(); }

    /// Which of the machine's sources show connected: "calendars", "reminders", both or none.
    std::string connected() const
    {
        QStringList names;
        if (context->calendars.isConnected())
            names << QStringLiteral("calendars");
        if (context->reminders.isConnected())
            names << QStringLiteral("reminders");
        return names.join(u'+').toStdString();
    }
};

TEST_F(LocalConnectionsTest, AUsersLocalConnectionsComeBackWithThemAndOnlyWithThem)
{
    ASSERT_TRUE(signIn(kConnectionsAnn));
    ASSERT_TRUE(await(context->reminders.requestAccess()));
    ASSERT_TRUE(signOut());
    EXPECT_EQ(connected(), "") << "a sign-out disconnects them";

    ASSERT_TRUE(signIn(kConnectionsBob));
    EXPECT_EQ(connected(), "") << "another user finds nothing of Ann's connected";
    ASSERT_TRUE(await(context->calendars.requestAccess()));
    ASSERT_TRUE(signOut());

    // At a later launch, Ann finds what she had connected, and not what Bob had.
    startContext(server.baseUrl());
    ASSERT_TRUE(signIn(kConnectionsAnn));
    EXPECT_EQ(connected(), "reminders");

    // What she disconnected herself stays disconnected.
    context->reminders.disconnect();
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(signIn(kConnectionsAnn));
    EXPECT_EQ(connected(), "");

    ASSERT_TRUE(signOut());
    ASSERT_TRUE(signIn(kConnectionsBob));
    EXPECT_EQ(connected(), "calendars");
}

// What the machine no longer allows is not connected again, nor asked for; what was given back
// once is not given back again at a later start of the same session.
TEST_F(LocalConnectionsTest, NothingComesBackWithoutTheMachinesConsentNorTwice)
{
    int asked = 0;
    context->eventStore.setAccessPrompt([&asked](EventStore::EntityType) -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    });
    ASSERT_TRUE(signIn(kConnectionsAnn));
    ASSERT_TRUE(await(context->calendars.requestAccess()));
    ASSERT_TRUE(await(context->reminders.requestAccess()));
    ASSERT_TRUE(signOut());

    // The consent to the calendars no longer stands: it is to be asked again.
    context->eventStore.setAuthorizationStatus(EventStore::EntityType::Event,
                                               EventStore::AuthorizationStatus::NotDetermined);
    ASSERT_TRUE(signIn(kConnectionsAnn));
    EXPECT_EQ(connected(), "reminders");
    EXPECT_EQ(asked, 0) << "no consent is asked for at sign-in";

    // She disconnects and the app quits with her signed in: the next start gives nothing back.
    context->reminders.disconnect();
    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    EXPECT_EQ(connected(), "");
}

} // namespace
