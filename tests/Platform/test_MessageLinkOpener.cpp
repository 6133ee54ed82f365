// A mail's message: link goes to the desktop's handler of that scheme, found the freedesktop
// way, and only such a link: nothing else an item carries is started through it.
#include "Await.h"
#include "DesktopFolders.h"
#include "MessageLinkOpener.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

using namespace ovra;

namespace {

TEST(MessageLinkOpener, HandsTheLinkToTheDesktopsMailProgram)
{
    const test::DesktopFolders desktop;
    ASSERT_TRUE(desktop.isValid());
    const QString program = desktop.filePath(QStringLiteral("mail"));
    ASSERT_TRUE(
        desktop.write(QStringLiteral("mail"), "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.got\"\n"));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(desktop.addApplication(QStringLiteral("mail"), "x-scheme-handler/message",
                                       QFile::encodeName(program) + " %u"));
    ASSERT_TRUE(desktop.setDefault("x-scheme-handler/message", QStringLiteral("mail")));
    desktop.use();

    MessageLinkOpener opener;
    EXPECT_FALSE(opener.hasHandler());
    test::await(opener.refreshAndWait());
    ASSERT_TRUE(opener.hasHandler());
    const QUrl link(QStringLiteral("message:%3CCAF7x%2Bq%3D1@mail.example.org%3E"));
    ASSERT_TRUE(opener.open(link));
    QFile got(program + QStringLiteral(".got"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.exists() && got.size() > 0; }, 10000));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), "message:%3CCAF7x%2Bq%3D1@mail.example.org%3E");
}

TEST(MessageLinkOpener, WithoutAMailProgramNothingIsOffered)
{
    const test::DesktopFolders desktop;
    ASSERT_TRUE(desktop.isValid());
    desktop.use();
    MessageLinkOpener opener;
    test::await(opener.refreshAndWait());
    EXPECT_FALSE(opener.hasHandler());
}

TEST(MessageLinkOpener, OnlyMessageLinksAreHandedOver)
{
    // Launched off the GUI thread.
    std::mutex lock;
    QList<QUrl> launched;
    const auto seen = [&] {
        const std::lock_guard hold(lock);
        return launched;
    };
    MessageLinkOpener opener([] { return true; },
                             [&](const QUrl& url) {
                                 const std::lock_guard hold(lock);
                                 launched.append(url);
                                 return true;
                             });
    for (const char* refused : {"https://example.com/x", "file:///etc/passwd", "message:",
                                "message://mail.example.org/x", "mailto:ann@example.org"}) {
        EXPECT_FALSE(opener.open(QUrl(QString::fromLatin1(refused)))) << refused;
    }
    const QUrl link(QStringLiteral("message:%3Ca@b%3E"));
    EXPECT_TRUE(opener.open(link));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen().isEmpty(); }, 5000));
    EXPECT_EQ(seen(), QList<QUrl>{link});
}

} // namespace
