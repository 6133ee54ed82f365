// The services the app builds from their descriptors: each one's callback host reaches it and
// its accounts manager fills the slot its descriptor names.
#include "AppContext.h"
#include "AppContextTest.h"
#include "ServiceRegistry.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class ServiceWiring : public AppContextTest
{};

TEST_F(ServiceWiring, builtServicesTakeTheirCallbacksAndFillTheirSlots)
{
    const AccountManagers managers = context->accountManagers();
    int built = 0;
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        SCOPED_TRACE(service.id.toStdString());
        ASSERT_NE(service.manager, nullptr);
        if (!service.build)
            continue;
        ++built;
        EXPECT_NE(managers.*service.manager, nullptr);
        if (!service.callbackHost.isEmpty()) {
            EXPECT_TRUE(context->callbacks.hasHandler(service.callbackHost));
        }
    }
    EXPECT_GT(built, 0);
    // Services sharing a slot are one manager.
    EXPECT_EQ(managers.*ServiceRegistry::find(QStringLiteral("outlook"))->manager,
              managers.*ServiceRegistry::find(QStringLiteral("teams"))->manager);
}

} // namespace
