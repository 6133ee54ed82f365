#pragma once

// The application's object graph over fakes and a real local back end.

#include "AppContext.h"
#include "AppStateManager.h"
#include "InMemoryKeychain.h"
#include "RecordingNotificationPresenter.h"
#include "ServerFixture.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SystemEvents.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ovra::test {

class AppContextTest : public TempEnv
{
protected:
    explicit AppContextTest(ServerFixture::Options options = {}) : server(std::move(options)) {}

    void SetUp() override
    {
        TempEnv::SetUp();
        ASSERT_TRUE(server.isRunning());
        AppStateManager::resetColdStartForTesting();
        startContext(server.baseUrl());
    }
    void TearDown() override
    {
        context.reset();
        TempEnv::TearDown();
    }

    /// Replaces the graph with a fresh one over the same seams, as the next launch would.
    void startContext(const QUrl& backEnd)
    {
        context.reset();
        context = std::make_unique<AppContext>(AppContext::Seams{*keychainSeam,
                                                                 *presenterSeam,
                                                                 systemEvents,
                                                                 backEnd,
                                                                 server.anonKey(),
                                                                 {path("calendars")}});
    }

    /// Signs in or out through the client, as the screens do, and waits until the auth listener
    /// has handled the event completely.
    bool signInAs(const QString& email, const QString& password)
    {
        return waitForAuthEvent(AuthChangeEvent::SignedIn, [&] {
            context->supabase.client().auth().signInWithPassword(email, password);
        });
    }
    bool signOutThroughTheClient()
    {
        return waitForAuthEvent(AuthChangeEvent::SignedOut,
                                [&] { context->supabase.client().auth().signOut(); });
    }
    bool waitForAuthEvent(AuthChangeEvent event, const std::function<void()>& start)
    {
        QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
        start();
        return QTest::qWaitFor(
            [&] {
                return !handled.isEmpty() &&
                       handled.last().value(0).value<AuthChangeEvent>() == event;
            },
            10000);
    }

    ServerFixture server;
    InMemoryKeychain keychain;
    /// The keychain the graph is built over; a test may point it at the secret service.
    Keychain* keychainSeam = &keychain;
    RecordingNotificationPresenter notifications;
    /// The presenter the graph is built over; a test may point it at a desktop's service.
    NotificationPresenter* presenterSeam = &notifications;
    SystemEvents systemEvents;
    std::unique_ptr<AppContext> context;
};

} // namespace ovra::test
