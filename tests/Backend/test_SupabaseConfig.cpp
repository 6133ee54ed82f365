#include "SupabaseConfig.h"

#include "AppPaths.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using ovra::SupabaseConfig;

namespace {

class SupabaseConfigTest : public ovra::test::TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        qunsetenv("SUPABASE_URL");
        qunsetenv("SUPABASE_ANON_KEY");
        SupabaseConfig::resetForTesting();
    }
    void TearDown() override
    {
        qunsetenv("SUPABASE_URL");
        qunsetenv("SUPABASE_ANON_KEY");
        SupabaseConfig::resetForTesting();
        TempEnv::TearDown();
    }
    void writeSecrets(const QByteArray& json)
    {
        QFile file(ovra::AppPaths::configDir() + QStringLiteral("/secrets.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
};

struct Case
{
    const char* name;
    const char* envUrl; // nullptr: unset
    const char* envKey;
    QByteArray secrets;      // empty: no file
    const char* expectedUrl; // nullptr: not configured
    const char* expectedKey;
};

const QByteArray kFilePair =
    R"({"SUPABASE_URL": "https://file.example.co", "SUPABASE_ANON_KEY": "file-key"})";

const Case kCases[] = {
    {"environment pair wins", "https://env.example.co", "env-key", kFilePair,
     "https://env.example.co", "env-key"},
    {"environment URL without key takes both from the file", "https://env.example.co", nullptr,
     kFilePair, "https://file.example.co", "file-key"},
    {"empty environment key takes both from the file", "https://env.example.co", "", kFilePair,
     "https://file.example.co", "file-key"},
    {"unparsable environment URL falls through", "not a url", "env-key", kFilePair,
     "https://file.example.co", "file-key"},
    {"environment key without URL is not paired with the file URL", nullptr, "env-key",
     R"({"SUPABASE_URL": "https://file.example.co"})", nullptr, nullptr},
    {"numeric key in the file counts as missing", nullptr, nullptr,
     R"({"SUPABASE_URL": "https://file.example.co", "SUPABASE_ANON_KEY": 42})", nullptr, nullptr},
    {"nothing anywhere", nullptr, nullptr, {}, nullptr, nullptr},
};

TEST_F(SupabaseConfigTest, LooksUpOnePairFromOneSource)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SupabaseConfig::resetForTesting();
        if (c.envUrl)
            qputenv("SUPABASE_URL", c.envUrl);
        else
            qunsetenv("SUPABASE_URL");
        if (c.envKey)
            qputenv("SUPABASE_ANON_KEY", c.envKey);
        else
            qunsetenv("SUPABASE_ANON_KEY");
        QFile::remove(ovra::AppPaths::configDir() + QStringLiteral("/secrets.json"));
        if (!c.secrets.isEmpty())
            writeSecrets(c.secrets);

        EXPECT_EQ(SupabaseConfig::isConfigured(), c.expectedUrl != nullptr);
        if (c.expectedUrl) {
            EXPECT_EQ(SupabaseConfig::url(), QUrl(QString::fromLatin1(c.expectedUrl)));
            EXPECT_EQ(SupabaseConfig::anonKey(), QString::fromLatin1(c.expectedKey));
        } else {
            EXPECT_EQ(SupabaseConfig::url(), SupabaseConfig::placeholderUrl());
            EXPECT_EQ(SupabaseConfig::anonKey(), QString());
        }
    }
}

TEST_F(SupabaseConfigTest, KeepsAFoundPairAndRetriesAMissingOne)
{
    EXPECT_FALSE(SupabaseConfig::isConfigured());
    // Configuration that appears later is still found, since a failed lookup is not cached.
    writeSecrets(kFilePair);
    EXPECT_TRUE(SupabaseConfig::isConfigured());
    // Once found, the pair stays for the rest of the process.
    writeSecrets(R"({"SUPABASE_URL": "https://other.example.co", "SUPABASE_ANON_KEY": "k"})");
    EXPECT_EQ(SupabaseConfig::url(), QUrl(QStringLiteral("https://file.example.co")));
}

// The outbox of a local back end is named as an absolute folder, so the sheet can open it as a
// file URL whatever the data folder was given as.
TEST_F(SupabaseConfigTest, TheLocalOutboxIsAnAbsoluteFolder)
{
    qunsetenv("OVRA_LOCAL_SERVER_DATA");
    EXPECT_EQ(SupabaseConfig::localMailOutbox(), QString());
    qputenv("OVRA_LOCAL_SERVER_DATA", "server-data");
    EXPECT_EQ(SupabaseConfig::localMailOutbox(),
              QDir::current().absoluteFilePath(QStringLiteral("server-data/outbox")) + '/');
    qputenv("OVRA_LOCAL_SERVER_DATA", "/srv/ovra/");
    EXPECT_EQ(SupabaseConfig::localMailOutbox(), QStringLiteral("/srv/ovra/outbox/"));
    qunsetenv("OVRA_LOCAL_SERVER_DATA");
}

} // namespace
