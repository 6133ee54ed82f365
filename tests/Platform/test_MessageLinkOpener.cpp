// A mail's message: link goes to the desktop's handler of that scheme, found the freedesktop
// way, and only such a link: nothing else an item carries is started through it.
#include "Await.h"
#include "MessageLinkOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

using namespace ovra;

namespace {

bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The folders are read once per process, so they are set before the first lookup.
void useDesktopFolders(const QTemporaryDir& home)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    qunsetenv("XDG_CURRENT_DESKTOP");
}

TEST(MessageLinkOpener, HandsTheLinkToTheDesktopsMailProgram)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString program = home.filePath(QStringLiteral("mail"));
    ASSERT_TRUE(writeFile(program, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.got\"\n"));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(writeFile(home.filePath(QStringLiteral("data/applications/mail.desktop")),
                          "[Desktop Entry]\nType=Application\nName=Mail\n"
                          "MimeType=x-scheme-handler/message;\nExec=" +
                              QFile::encodeName(program) + " %u\n"));
    ASSERT_TRUE(writeFile(home.filePath(QStringLiteral("config/mimeapps.list")),
                          "[Default Applications]\nx-scheme-handler/message=mail.desktop\n"));
    useDesktopFolders(home);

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
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    useDesktopFolders(home);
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
