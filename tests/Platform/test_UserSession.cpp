#include "UserSession.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using ovra::SessionScope;
using ovra::UserSession;

namespace {

const QString kAnn = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString kBob = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");

} // namespace

// A second sign-in without a sign-out between: work bound to the first user's scope must stop,
// while the same user arriving again (the restored session, then its sign-in event) keeps it.
TEST(UserSession, BeginEndsTheScopeOfAnotherUserOnly)
{
    struct Case
    {
        const char* name;
        QString second;
        bool firstStillActive;
    };
    for (const Case& c : {Case{"another user", kBob, false}, Case{"the same user", kAnn, true}}) {
        SCOPED_TRACE(c.name);
        UserSession session;
        session.begin(kAnn);
        const SessionScope first = session.current();
        QSignalSpy ended(&session, &UserSession::ended);

        session.begin(c.second);
        EXPECT_EQ(first.isActive(), c.firstStillActive);
        EXPECT_EQ(first.token().isCancelled(), !c.firstStillActive);
        EXPECT_EQ(ended.size(), c.firstStillActive ? 0 : 1);
        EXPECT_TRUE(session.current().isActive());
        EXPECT_EQ(session.current().userId(), c.second);
    }
}
