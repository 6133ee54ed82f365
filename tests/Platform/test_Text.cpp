#include "Text.h"

#include <gtest/gtest.h>

using namespace ovra;

TEST(Text, PrefixAndCountWorkInGraphemeClusters)
{
    struct Case
    {
        const char* name;
        QString text;
        int count;
        QString prefix;
        int clusters;
    };
    const QString family =
        QStringLiteral("👨‍👩‍👧‍👦");         // ZWJ sequence, 11 UTF-16 units
    const QString flag = QStringLiteral("🇩🇪");               // regional-indicator pair
    const QString thumbs = QStringLiteral("👍🏽");       // emoji with skin-tone modifier
    const QString eAcute = QStringLiteral("e\u0301");        // e + combining acute
    const QString stacked = QStringLiteral("a\u0308\u0323"); // two combining marks
    const Case cases[] = {
        {"ascii", QStringLiteral("Hello"), 3, QStringLiteral("Hel"), 5},
        {"zwj family", family + QStringLiteral("ab"), 1, family, 3},
        {"flag", flag + flag, 1, flag, 2},
        {"skin tone", QStringLiteral("x") + thumbs, 2, QStringLiteral("x") + thumbs, 2},
        {"combining mark", QStringLiteral("Caf") + eAcute + QStringLiteral("!"), 4,
         QStringLiteral("Caf") + eAcute, 5},
        {"stacked marks", stacked + stacked, 1, stacked, 2},
        {"count beyond length", QStringLiteral("ab"), 10, QStringLiteral("ab"), 2},
        {"zero", QStringLiteral("ab"), 0, QString(), 2},
        {"negative", QStringLiteral("ab"), -1, QString(), 2},
        {"empty", QString(), 3, QString(), 0},
        {"CRLF is one cluster", QStringLiteral("\r\nx"), 1, QStringLiteral("\r\n"), 2},
        {"lone CR", QStringLiteral("a\rb"), 2, QStringLiteral("a\r"), 3},
        {"ascii controls", QStringLiteral("a\tb\nc"), 4, QStringLiteral("a\tb\n"), 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::graphemePrefix(c.text, c.count), c.prefix) << c.name;
        EXPECT_EQ(text::graphemeCount(c.text), c.clusters) << c.name;
    }
}

TEST(Text, NfcEqualsTreatsComposedAndDecomposedAlike)
{
    EXPECT_TRUE(text::nfcEquals(QStringLiteral("Caf\u00e9"), QStringLiteral("Cafe\u0301")));
    EXPECT_TRUE(text::nfcEquals(QStringLiteral("\u1e69"), QStringLiteral("s\u0323\u0307")));
    EXPECT_FALSE(text::nfcEquals(QStringLiteral("Cafe"), QStringLiteral("Caf\u00e9")));
    // NFC keeps compatibility characters apart: the "fi" ligature is not "fi".
    EXPECT_FALSE(text::nfcEquals(QStringLiteral("\ufb01"), QStringLiteral("fi")));
}

TEST(Text, ShortTimesNeverShowSeconds)
{
    struct Case
    {
        QLocale locale;
        QString expected;
    };
    const QTime time(14, 6, 42);
    const Case cases[] = {
        {QLocale::c(), "14:06"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "2:06\u202fPM"},
        {QLocale(QLocale::German, QLocale::Germany), "14:06"},
        {QLocale(QLocale::Finnish, QLocale::Finland), "14.06"},
    };
    for (const Case& c : cases) {
        const QString shown = text::shortTime(time, c.locale);
        EXPECT_FALSE(shown.contains("42")) << c.locale.name().toStdString();
        EXPECT_EQ(shown.simplified(), c.expected.simplified()) << c.locale.name().toStdString();
        const QString withDate =
            text::shortDateTime(QDateTime(QDate(2026, 12, 15), time), c.locale);
        EXPECT_FALSE(withDate.contains("42")) << withDate.toStdString();
        EXPECT_TRUE(withDate.simplified().contains(c.expected.simplified()))
            << withDate.toStdString();
        EXPECT_TRUE(withDate.contains("15")) << withDate.toStdString();
    }
}

TEST(Text, MediumDatesAreWrittenInTheLocalesOwnOrderAndNames)
{
    struct Case
    {
        QLocale locale;
        QString expected;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Mar 5, 2024"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "5 Mar 2024"},
        {QLocale(QLocale::German, QLocale::Germany), "5. M\u00e4rz 2024"},
        {QLocale(QLocale::French, QLocale::France), "5 mars 2024"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "2024\u5e743\u67085\u65e5"},
        {QLocale(QLocale::Hungarian, QLocale::Hungary), "2024. m\u00e1rc. 5."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::mediumDate(QDate(2024, 3, 5), c.locale), c.expected)
            << c.locale.name().toStdString();
}

TEST(Text, RelativeTimeTakesTheLargestWholeUnit)
{
    struct Case
    {
        qint64 seconds; // from now to the time shown
        bool abbreviated;
        const char* expected;
    };
    const Case cases[] = {
        {0, false, "0 seconds ago"},
        {-1, false, "1 second ago"},
        {-59, true, "59 sec. ago"},
        {-60, false, "1 minute ago"},
        {-119, true, "1 min. ago"},
        {2 * 3600 + 5, false, "in 2 hours"},
        {86400, false, "in 1 day"},
        {-3 * 86400, true, "3 days ago"},
        {-13 * 86400, true, "1 wk. ago"},
        {-15 * 86400, true, "2 wk. ago"},
        {30, true, "in 30 sec."},
        {-7199, true, "1 hr. ago"},
        {-86400, true, "1 day ago"},
        {45 * 86400, false, "in 1 month"},
        {-2 * 365 * 86400, true, "2 yr. ago"},
    };
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
    for (const Case& c : cases)
        EXPECT_EQ(text::relativeTime(now.addSecs(c.seconds), now, c.abbreviated), c.expected)
            << c.seconds;
}

TEST(Text, ShortenedCutsInClustersAndMarksTheCut)
{
    const QString flag = QStringLiteral("🇩🇪");
    EXPECT_EQ(text::shortened("abcde", 5), "abcde");
    EXPECT_EQ(text::shortened("abcdef", 5), "ab...");
    EXPECT_EQ(text::shortened(flag + flag + flag + flag + flag, 5),
              flag + flag + flag + flag + flag);
    EXPECT_EQ(text::shortened(flag.repeated(6), 5), flag + flag + "...");
}
