// A browser connect's sign-in page: opened in the browser, or, when no browser takes a web
// page, announced for the screen to show while the connect goes on waiting.
#include "NotificationCenter.h"
#include "SignInPage.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ovra;

TEST(SignInPage, APageNoBrowserTookIsOfferedByHand)
{
    struct Case
    {
        const char* name;
        const char* url;
        bool browserTakes;
        bool opened;
        bool offered;
    };
    const Case cases[] = {
        {"the browser takes it", "https://slack.example/authorize?state=s", true, true, false},
        {"no browser, a web page", "http://127.0.0.1:54321/functions/v1/slack-oauth/authorize",
         false, true, true},
        {"no browser, not a web page", "file:///etc/passwd", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter center;
        QSignalSpy posted(&center, &NotificationCenter::posted);
        QList<QUrl> tried;
        const QUrl url(QString::fromLatin1(c.url));
        const auto browser = [&](const QUrl& page) {
            tried.append(page);
            return c.browserTakes;
        };
        EXPECT_EQ(signInPage::open(browser, center, url), c.opened);
        EXPECT_EQ(tried, QList<QUrl>{url});
        ASSERT_EQ(posted.size(), c.offered ? 1 : 0);
        if (c.offered) {
            EXPECT_EQ(posted.at(0).at(0).toString(), signInPage::kNotOpened);
            EXPECT_EQ(posted.at(0).at(1).toUrl(), url);
        }
    }
}
