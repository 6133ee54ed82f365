#include "Appcast.h"

#include <gtest/gtest.h>

using ovra::Appcast;
using ovra::AppcastError;
using ovra::AppcastItem;
using ovra::compareVersions;

TEST(Appcast, VersionOrder)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1.10", "1.9", 1},                                      // by value, not by text
        {"2.0", "2", 0},                                         // a missing part is 0
        {"2.0.1", "2", 1},                                       //
        {"1.0.0", "1.0.0", 0},                                   //
        {"120", "99", 1},                                        // build numbers
        {"1.0-rc1", "1.0", -1},                                  // pre-release before the release
        {"1.0-beta", "1.0-rc", -1},                              // pre-releases by name
        {"1.0.1", "1.0-beta", 1},                                // a number outranks text
        {"1.02", "1.2", 0},                                      // leading zeros
        {"99999999999999999999.1", "99999999999999999998.9", 1}, // no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compareVersions(c.a, c.b), c.order);
        EXPECT_EQ(compareVersions(c.b, c.a), -c.order);
    }
}

TEST(Appcast, ItemsInFeedOrderWithTheirVersions)
{
    const Appcast appcast = Appcast::parse(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:ovra="urn:ovra:appcast" xmlns:x="urn:other">
  <channel>
    <title>Releases</title>
    <item><title>Two</title><link>https://example.com/2</link>
      <ovra:version>200</ovra:version><ovra:shortVersionString>2.0</ovra:shortVersionString>
      <x:version>999</x:version><description><![CDATA[<b>notes</b>]]></description></item>
    <item><title>No version</title></item>
    <item><title>One</title><ovra:version> 100 </ovra:version></item>
  </channel>
</rss>)");
    const QList<AppcastItem> expected = {
        {"Two", "2.0", "200", QUrl("https://example.com/2")},
        {"One", "", "100", QUrl()},
    };
    EXPECT_EQ(appcast.items, expected);
}

TEST(Appcast, UnreadableFeedsAreErrors)
{
    const QByteArray cases[] = {
        "<html><body>Not found</body></html>",
        "<rss><channel><item><ovra:version>1</ovra:version>",
        "",
        "<rss>" + QByteArray(Appcast::kMaxSize, ' ') + "</rss>",
    };
    for (const QByteArray& text : cases) {
        SCOPED_TRACE(text.left(40).toStdString());
        EXPECT_THROW(Appcast::parse(text), AppcastError);
    }
}
