#pragma once

// A user signed up on a running ovra-server through a manager of its own, with the manager's
// sign-in handling finished (profile row written), as the app has it after sign-up.

#include "Await.h"
#include "BackendKit.h"
#include "ServerFixture.h"
#include "SupabaseAuth.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace ovra::test {

class SignedInUser
{
public:
    enum class Start
    {
        SignUp,
        /// The account exists: sign in to it (another machine of the same user).
        SignIn
    };

    /// `via`: the address the manager reaches the server at (a relay in front of it), when not
    /// the server's own.
    SignedInUser(ServerFixture& server, const QString& email, Clock& clock = Clock::system(),
                 Start start = Start::SignUp, const QUrl& via = {})
        : manager(kit.manager(via.isEmpty() ? server.baseUrl() : via, server.anonKey(), clock))
    {
        QSignalSpy handled(manager.get(), &SupabaseManager::authEventHandled);
        const QString password = QStringLiteral("correct horse");
        if (start == Start::SignUp)
            await(manager->signUp(email, password));
        else
            await(manager->signIn(email, password));
        EXPECT_TRUE(waitFor(handled, AuthChangeEvent::SignedIn)) << "sign-in was never handled";
    }

    QString id() const { return manager->currentUserId(); }
    SupabaseClient& client() { return manager->client(); }

    /// Signs out and waits until the manager has handled it.
    void signOut()
    {
        QSignalSpy handled(manager.get(), &SupabaseManager::authEventHandled);
        await(manager->client().auth().signOut());
        EXPECT_TRUE(waitFor(handled, AuthChangeEvent::SignedOut)) << "sign-out was never handled";
    }

    static bool waitFor(const QSignalSpy& handled, AuthChangeEvent event)
    {
        return QTest::qWaitFor([&] {
            for (const auto& args : handled) {
                if (args.at(0).value<AuthChangeEvent>() == event)
                    return true;
            }
            return false;
        });
    }

    BackendKit kit;
    std::unique_ptr<SupabaseManager> manager;
};

} // namespace ovra::test
