// The registry's descriptors agree with one another: what the lists, the connect step and the
// callback routing key on is unique.
#include "ServiceRegistry.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

TEST(ServiceRegistryTest, keysAreUniqueAndSharedSlotsShareTheirWiring)
{
    QSet<QString> ids;
    QList<int> tiles;
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        SCOPED_TRACE(service.id.toStdString());
        EXPECT_FALSE(ids.contains(service.id));
        ids.insert(service.id);
        EXPECT_EQ(ServiceRegistry::find(service.id), &service);
        EXPECT_FALSE(service.name.isEmpty());
        EXPECT_FALSE(service.signalSources.isEmpty());
        EXPECT_FALSE(service.groupTitle.isEmpty());
        if (service.tile >= 0)
            tiles.append(service.tile);
        for (const ServiceDescriptor& other : ServiceRegistry::all()) {
            if (other.manager != service.manager || &other == &service)
                continue;
            // One manager is built once and answers one callback host.
            EXPECT_EQ(other.callbackHost, service.callbackHost);
            EXPECT_EQ(bool(other.build), bool(service.build));
        }
    }
    std::sort(tiles.begin(), tiles.end());
    for (int i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i], i) << "tile positions run from 0 without gaps or repeats";
    EXPECT_EQ(ServiceRegistry::find(QStringLiteral("Slack")), nullptr);
}

} // namespace
