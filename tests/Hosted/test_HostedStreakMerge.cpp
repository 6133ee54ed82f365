// A streak write never takes the user's row back, on both back ends alike: the same upserts, as the
// app sends them, against the hosted project's migrations on PostgreSQL and against ovra-server.
#include "HostedProject.h"
#include "ServerFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using ovra::test::HostedProject;
using ovra::test::PostgresServer;
using ovra::test::ServerFixture;
using ovra::test::sqlText;

namespace {

/// current streak, longest streak, last done, start date; an empty date is none.
struct Streak
{
    int current;
    int longest;
    const char* last;
    const char* start;

    /// As psql prints the row: tab-separated, none as nothing.
    QString text() const
    {
        return QStringLiteral("%1\t%2\t%3\t%4")
            .arg(current)
            .arg(longest)
            .arg(QString::fromLatin1(last), QString::fromLatin1(start));
    }
    QJsonObject json(const QString& userId) const
    {
        const auto date = [](const char* day) {
            return *day ? QJsonValue(QString::fromLatin1(day)) : QJsonValue(QJsonValue::Null);
        };
        return {{"user_id", userId},
                {"current_streak", current},
                {"longest_streak", longest},
                {"last_completion_date", date(last)},
                {"streak_start_date", date(start)}};
    }
    QString sqlValues(const QString& userId) const
    {
        const auto date = [](const char* day) {
            return *day ? sqlText(QString::fromLatin1(day)) + "::date" : QStringLiteral("null");
        };
        return QStringLiteral("(%1::uuid, %2, %3, %4, %5)")
            .arg(sqlText(userId))
            .arg(current)
            .arg(longest)
            .arg(date(last), date(start));
    }
};

struct Case
{
    const char* name;
    Streak row;
    Streak write;
    Streak after;
};

const Case kCases[] = {
    {"an earlier done keeps the row's streak",
     {12, 20, "2026-06-08", "2026-05-28"},
     {1, 1, "2026-06-07", "2026-06-07"},
     {12, 20, "2026-06-08", "2026-05-28"}},
    {"an earlier done still raises the longest",
     {12, 20, "2026-06-08", "2026-05-28"},
     {30, 30, "2026-06-07", "2026-05-09"},
     {12, 30, "2026-06-08", "2026-05-28"}},
    {"the same day keeps the longer streak and its start",
     {12, 20, "2026-06-08", "2026-05-28"},
     {3, 3, "2026-06-08", "2026-06-06"},
     {12, 20, "2026-06-08", "2026-05-28"}},
    {"the same day takes a longer streak",
     {12, 20, "2026-06-08", "2026-05-28"},
     {15, 15, "2026-06-08", "2026-05-25"},
     {15, 20, "2026-06-08", "2026-05-25"}},
    {"a later day starts again, the longest stays",
     {12, 20, "2026-06-08", "2026-05-28"},
     {1, 1, "2026-06-10", "2026-06-10"},
     {1, 20, "2026-06-10", "2026-06-10"}},
    {"a later day over the year's end continues the streak",
     {12, 13, "2026-12-30", "2026-12-19"},
     {14, 14, "2027-01-01", "2026-12-19"},
     {14, 14, "2027-01-01", "2026-12-19"}},
    {"after a missed day over the year's end it starts again, the longest stays",
     {13, 13, "2026-12-31", "2026-12-19"},
     {1, 13, "2027-01-02", "2027-01-02"},
     {1, 13, "2027-01-02", "2027-01-02"}},
    {"a later day's streak past a longest sent too low",
     {12, 20, "2026-06-08", "2026-05-28"},
     {25, 0, "2026-06-11", "2026-05-18"},
     {25, 25, "2026-06-11", "2026-05-18"}},
    {"a longest sent above the row's, yet below its own streak",
     {12, 20, "2026-06-08", "2026-05-28"},
     {25, 22, "2026-06-11", "2026-05-18"},
     {25, 25, "2026-06-11", "2026-05-18"}},
    {"a write without a done keeps the row's",
     {12, 20, "2026-06-08", "2026-05-28"},
     {0, 0, "", ""},
     {12, 20, "2026-06-08", "2026-05-28"}},
    {"a row without a done takes the write",
     {0, 5, "", ""},
     {2, 2, "2026-06-10", "2026-06-09"},
     {2, 5, "2026-06-10", "2026-06-09"}},
};

const char* kColumns = "user_id, current_streak, longest_streak, last_completion_date, "
                       "streak_start_date";

} // namespace

TEST(HostedStreakMerge, AStreakWriteNeverTakesTheRowBackOnEitherBackEnd)
{
    HostedProject project;
    ASSERT_TRUE(project.problem().isEmpty()) << project.problem().toStdString();
    ServerFixture server;
    ASSERT_TRUE(server.isRunning());
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QString token = session.value("access_token").toString();
    const QString ada = session.value("user").toObject().value("id").toString();
    ASSERT_TRUE(project.db()
                    .run("insert into auth.users (id, email) values (" + sqlText(ada) +
                         ", 'ada@example.com')")
                    .ok());

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // PostgreSQL, as the user, the upsert as the REST service words it.
        const PostgresServer::Result hosted = project.db().run(
            QStringLiteral("delete from public.user_streaks;\n"
                           "insert into public.user_streaks (%1) values %2;\n"
                           "insert into public.user_streaks (%1) values %3 on conflict (user_id) "
                           "do update set current_streak = excluded.current_streak, "
                           "longest_streak = excluded.longest_streak, "
                           "last_completion_date = excluded.last_completion_date, "
                           "streak_start_date = excluded.streak_start_date "
                           "returning current_streak, longest_streak, last_completion_date, "
                           "streak_start_date")
                .arg(QString::fromLatin1(kColumns), c.row.sqlValues(ada), c.write.sqlValues(ada)),
            PostgresServer::Session::user(ada));
        EXPECT_TRUE(hosted.ok()) << hosted.error.toStdString();
        EXPECT_EQ(hosted.rows, QStringList{c.after.text()}) << "PostgreSQL";

        // ovra-server, through its table interface.
        const QString mine = "/rest/v1/user_streaks?user_id=eq." + ada;
        ASSERT_EQ(server.request("DELETE", mine, {}, token).status, 204);
        ASSERT_EQ(
            server.request("POST", "/rest/v1/user_streaks", QJsonDocument(c.row.json(ada)), token)
                .status,
            201);
        const auto written = server.request(
            "POST", "/rest/v1/user_streaks?on_conflict=user_id", QJsonDocument(c.write.json(ada)),
            token, {{"Prefer", "resolution=merge-duplicates,return=representation"}});
        ASSERT_EQ(written.status, 201) << written.body.constData();
        const QJsonObject row = written.json().array().first().toObject();
        const QString local = QStringLiteral("%1\t%2\t%3\t%4")
                                  .arg(row.value("current_streak").toInt())
                                  .arg(row.value("longest_streak").toInt())
                                  .arg(row.value("last_completion_date").toString(),
                                       row.value("streak_start_date").toString());
        EXPECT_EQ(local, c.after.text()) << "ovra-server";
    }
}
