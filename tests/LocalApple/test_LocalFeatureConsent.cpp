#include "BrowserStandIn.h"
#include "ConsentDialogViewModel.h"
#include "FullDiskAccessWarningViewModel.h"

#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

TEST(FullDiskAccessWarningViewModel, NamesTheDatabaseOfTheGivenApplication)
{
    FullDiskAccessWarningViewModel warning;
    QSignalSpy changed(&warning, &FullDiskAccessWarningViewModel::appNameChanged);
    warning.setAppName(QStringLiteral("Mail"));
    EXPECT_TRUE(warning.message().startsWith(
        QStringLiteral("OVRA needs permission to read your Mail database.")));
    warning.setAppName(QStringLiteral("Messages"));
    warning.setAppName(QStringLiteral("Messages"));
    EXPECT_TRUE(warning.message().startsWith(
        QStringLiteral("OVRA needs permission to read your Messages database.")));
    EXPECT_EQ(changed.count(), 2);
}

TEST(FullDiskAccessWarningViewModel, ButtonAsksOnceAndOpensOnlyAGivenFolder)
{
    FullDiskAccessWarningViewModel warning;
    QSignalSpy requested(&warning, &FullDiskAccessWarningViewModel::openSettingsRequested);
    warning.openSettings();
    EXPECT_EQ(requested.count(), 1);

    const ovra::test::BrowserStandIn recorder(QStringLiteral("file"));
    FullDiskAccessWarningViewModel::openFullDiskAccessSettings(QString());
    FullDiskAccessWarningViewModel::openFullDiskAccessSettings(QStringLiteral("/tmp/ovra-mail"));
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/ovra-mail"))});
}

TEST(ConsentDialogViewModel, EachButtonReportsExactlyItsOwnChoice)
{
    ConsentDialogViewModel dialog;
    QSignalSpy consented(&dialog, &ConsentDialogViewModel::consented);
    QSignalSpy cancelled(&dialog, &ConsentDialogViewModel::cancelled);
    dialog.consent();
    EXPECT_EQ(consented.count(), 1);
    EXPECT_EQ(cancelled.count(), 0);
    dialog.cancel();
    dialog.cancel();
    EXPECT_EQ(consented.count(), 1);
    EXPECT_EQ(cancelled.count(), 2);
}

} // namespace
