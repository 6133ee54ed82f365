// Updates from appcast fixtures served on loopback: what the updater reports, what the manager
// publishes and logs, and the banner on screen.
#include "HttpClient.h"
#include "HttpFake.h"
#include "LogCapture.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "UpdateManager.h"
#include "Updater.h"
#include "UrlOpener.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace ovra;
using namespace ovra::test;

namespace {

constexpr int kBannerWaitMs = 3000;
const QString kRunningVersion = QStringLiteral("1.0.0");

FakeAnswer appcastFixture(const QString& name)
{
    QFile file(QStringLiteral(OVRA_TEST_SOURCE_DIR "/App/fixtures/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    FakeAnswer answer = FakeAnswer::text(file.readAll());
    answer.headers = {{"Content-Type", "application/rss+xml"}};
    return answer;
}

class UpdateBannerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    /// Serves `answer` for the feed, then builds the updater and the manager, which starts it.
    void startWith(const FakeAnswer& answer)
    {
        fake.enqueue("GET", "/appcast.xml", answer);
        updater = std::make_unique<Updater>(http, fake.url("/appcast.xml"), kRunningVersion);
        manager = std::make_unique<UpdateManager>(*updater, browser);
    }

    /// Waits for the check under way to end.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return updater->canCheckForUpdates(); }, kBannerWaitMs));
    }

    void showBanner()
    {
        registerQmlTypes(*view.engine());
        view.setInitialProperties({{"updateManager", QVariant::fromValue(manager.get())}});
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        view.setSource(QUrl(QStringLiteral("qrc:/Ovra/UpdateBannerView.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.rootObject()->setWidth(800);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QQuickItem* item(const char* name) const
    {
        return view.rootObject()->findChild<QQuickItem*>(QLatin1String(name));
    }

    void click(const char* name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target && target->isVisible()) << name;
        const QPointF centre = target->mapToScene({target->width() / 2, target->height() / 2});
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    }

    void snapshot(const QString& name)
    {
        QuickScene(view).snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), name);
    }

    LogCapture log;
    HttpFake fake;
    QNetworkAccessManager network;
    HttpClient http{&network};
    QList<QUrl> opened;
    UrlOpener browser{[this](const QUrl& url) {
        opened.append(url);
        return true;
    }};
    std::unique_ptr<Updater> updater;
    std::unique_ptr<UpdateManager> manager;
    QQuickView view;
};

} // namespace

TEST_F(UpdateBannerTest, NewestNewerItemShowsTheBannerUntilDismissed)
{
    startWith(appcastFixture("appcast-three.xml"));
    // The first check runs at start; while it does, no second one begins.
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    settle();
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(log.lines().mid(0, 6),
              (QStringList{"[UpdateManager] Updater started",
                           "[UpdaterDelegate] Loaded appcast with 3 items",
                           "[UpdaterDelegate]   - 0.9 (build: 0.9.0)",
                           "[UpdaterDelegate]   - 1.2 (build: 1.2.0)",
                           "[UpdaterDelegate]   - 1.1 (build: 1.1.0)",
                           "[UpdaterDelegate] Found valid update: 1.2 (build: 1.2.0)"}));
    EXPECT_TRUE(log.contains(QStringLiteral("[UpdateManager] Update found: version 1.2")));
    EXPECT_EQ(fake.requests().at(0).header("Accept").left(20), "application/rss+xml,");
    ASSERT_TRUE(manager->updateAvailable());
    EXPECT_EQ(manager->availableVersion(), QStringLiteral("1.2"));

    showBanner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("updateBanner")->isVisible(); }, kBannerWaitMs));
    EXPECT_EQ(item("updateTitle")->property("text").toString(), QStringLiteral("Update Available"));
    EXPECT_EQ(item("updateMessage")->property("text").toString(),
              QStringLiteral("Version 1.2 is ready to install"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(item("updateBanner")->y(), 8.0); },
                                kBannerWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.height() == int(item("updateBanner")->height()) + 8; }, kBannerWaitMs));
    snapshot(QStringLiteral("update-banner"));

    // "View Release" opens the found item's page and leaves the banner as it is.
    click("openReleaseButton");
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://releases.example.com/ovra/1.2.0")});
    EXPECT_TRUE(log.contains(QStringLiteral("[UpdateManager] Opening the release page")));
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_TRUE(manager->updateAvailable());

    click("dismissUpdateButton");
    EXPECT_FALSE(manager->updateAvailable());
    EXPECT_EQ(manager->availableVersion(), QStringLiteral("1.2"));
    EXPECT_TRUE(log.contains(QStringLiteral("[UpdateManager] User dismissed update notification")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.rootObject()->isVisible(); }, kBannerWaitMs));
    EXPECT_EQ(view.rootObject()->implicitHeight(), 0.0);

    // The next update found shows it again.
    fake.enqueue("GET", "/appcast.xml", appcastFixture("appcast-three.xml"));
    updater->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.rootObject()->isVisible(); }, kBannerWaitMs));
}

TEST_F(UpdateBannerTest, UpdateWithoutDisplayVersion)
{
    startWith(appcastFixture("appcast-unnamed.xml"));
    settle();
    ASSERT_TRUE(manager->updateAvailable());
    EXPECT_EQ(manager->availableVersion(), std::nullopt);
    EXPECT_EQ(manager->message(), QStringLiteral("A new version is ready to install"));
    EXPECT_TRUE(log.contains(QStringLiteral("[UpdateManager] Update found: version unknown")));
    showBanner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("updateBanner")->isVisible(); }, kBannerWaitMs));
    EXPECT_FALSE(item("openReleaseButton")->isVisible()) << "the feed names no page for it";
}

TEST_F(UpdateBannerTest, NoUpdateOrAFailedCheckChangesNothing)
{
    struct Case
    {
        const char* name;
        FakeAnswer answer;
        QString line;
    };
    const QList<Case> cases = {
        {"up to date", appcastFixture("appcast-current.xml"),
         "[UpdaterDelegate] No update found: Version 1.0.0 is the newest version available"},
        {"server error", FakeAnswer::text("oops", 500),
         "[UpdaterDelegate] Error: The update feed answered HTTP 500"},
        {"not a feed", FakeAnswer::text("<html><body>Moved</body></html>"),
         "[UpdaterDelegate] Error: The update feed is not an RSS document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWith(c.answer);
        QSignalSpy changes(manager.get(), &UpdateManager::updateAvailableChanged);
        settle();
        EXPECT_TRUE(log.lines().contains(c.line)) << log.lines().join('\n').toStdString();
        EXPECT_FALSE(manager->updateAvailable());
        EXPECT_EQ(changes.size(), 0);
    }
}

TEST_F(UpdateBannerTest, UpdaterThatCannotStartLogsOnceAndStaysQuiet)
{
    struct Case
    {
        std::optional<QUrl> feed;
        QString reason;
    };
    const QList<Case> cases = {
        {std::nullopt, "No update feed is configured (OVRA_APPCAST_URL)"},
        {QUrl("http://updates.example.com/appcast.xml"),
         "The update feed must be an https address (OVRA_APPCAST_URL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        const qsizetype before = log.lines().size();
        Updater refused(http, c.feed, kRunningVersion);
        UpdateManager quiet(refused, browser);
        EXPECT_EQ(log.lines().mid(before),
                  QStringList{"[UpdateManager] Failed to start updater: " + c.reason});
        EXPECT_FALSE(quiet.updateAvailable());
        EXPECT_FALSE(refused.canCheckForUpdates());
    }
    EXPECT_TRUE(fake.requests().isEmpty());
}
