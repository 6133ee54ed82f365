#include "Config.h"

#include "AppPaths.h"
#include "Log.h"
#include "TestEnv.h"

#include <QFile>

using namespace ovra;

namespace {

class ConfigTest : public test::TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        log::setCaptureHook([this](const QString& line) { m_lines.append(line); });
    }
    void TearDown() override
    {
        log::setCaptureHook(nullptr);
        for (const char* name : {"OVRA_TEST_URL", "OVRA_TEST_ID"})
            qunsetenv(name);
        TempEnv::TearDown();
    }
    void writeConfig(const QString& name, const QByteArray& content)
    {
        QFile file(AppPaths::configDir() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QStringList m_lines;
};

} // namespace

TEST_F(ConfigTest, EnvironmentThenSecretsThenTheSecondFile)
{
    EXPECT_FALSE(Config::value(QStringLiteral("OVRA_TEST_URL")));
    writeConfig(QStringLiteral("secrets.json"),
                R"({"OVRA_TEST_URL":"https://file.example","OVRA_TEST_ID":"from-secrets",
                    "NUMBER":5,"EMPTY":""})");
    writeConfig(QStringLiteral("google.json"),
                R"({"OVRA_TEST_ID":"from-google","GOOGLE_ONLY":"g","NUMBER":"6"})");

    EXPECT_EQ(Config::value(QStringLiteral("OVRA_TEST_URL")),
              QStringLiteral("https://file.example"));
    qputenv("OVRA_TEST_URL", "https://env.example");
    EXPECT_EQ(Config::value(QStringLiteral("OVRA_TEST_URL")),
              QStringLiteral("https://env.example"));
    // An empty variable does not hide the file's value.
    qputenv("OVRA_TEST_URL", "");
    EXPECT_EQ(Config::value(QStringLiteral("OVRA_TEST_URL")),
              QStringLiteral("https://file.example"));

    const QString google = QStringLiteral("google.json");
    EXPECT_EQ(Config::value(QStringLiteral("OVRA_TEST_ID"), google),
              QStringLiteral("from-secrets"));
    EXPECT_EQ(Config::value(QStringLiteral("GOOGLE_ONLY"), google), QStringLiteral("g"));
    EXPECT_FALSE(Config::value(QStringLiteral("GOOGLE_ONLY")));
    // Values that are not non-empty strings count as absent, so the next source is asked.
    EXPECT_EQ(Config::value(QStringLiteral("NUMBER"), google), QStringLiteral("6"));
    EXPECT_FALSE(Config::value(QStringLiteral("EMPTY")));

    // Single sources let a reader choose its own order.
    EXPECT_EQ(Config::fileValue(google, QStringLiteral("OVRA_TEST_ID")),
              QStringLiteral("from-google"));
    EXPECT_FALSE(Config::fileValue(QStringLiteral("absent.json"), QStringLiteral("OVRA_TEST_ID")));
    EXPECT_FALSE(Config::environment(QStringLiteral("OVRA_TEST_URL")));
    qputenv("OVRA_TEST_URL", "x");
    EXPECT_EQ(Config::environment(QStringLiteral("OVRA_TEST_URL")), QStringLiteral("x"));
    EXPECT_TRUE(m_lines.isEmpty());
}

TEST_F(ConfigTest, DamagedFileCountsAsEmptyAndIsReportedOnceWithoutItsContent)
{
    writeConfig(QStringLiteral("secrets.json"), R"({"OVRA_TEST_ID":"sk-live-123", )");
    writeConfig(QStringLiteral("google.json"), R"(["OVRA_TEST_ID", "sk-live-456"])");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Config::value(QStringLiteral("OVRA_TEST_ID"), QStringLiteral("google.json")),
                  std::nullopt);
    qputenv("OVRA_TEST_ID", "from-env");
    EXPECT_EQ(Config::value(QStringLiteral("OVRA_TEST_ID")), QStringLiteral("from-env"));

    ASSERT_EQ(m_lines.size(), 2) << m_lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(m_lines[0].startsWith(QStringLiteral("[Config] ")));
    EXPECT_TRUE(m_lines[0].contains(QStringLiteral("secrets.json")));
    EXPECT_TRUE(m_lines[1].contains(QStringLiteral("google.json")));
    for (const QString& line : m_lines)
        EXPECT_FALSE(line.contains(QStringLiteral("sk-live"))) << line.toStdString();
}
