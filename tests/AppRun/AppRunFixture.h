#pragma once

// The built `ovra` in a process of its own, as a user runs it, with its folders in a fresh
// home and its back end a real ovra-server process; OVRA_TEST_SCRIPT drives its window. Runs
// share the session bus's secret service, so the stored back-end session is cleared first.

#include "Await.h"
#include "SecretServiceKeychain.h"
#include "SlackKeychainManager.h"
#include "SupabaseKeychainStorage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace ovra::test {

/// ovra-server as its own process on a free loopback port, with a fresh data folder.
class ServerProcess
{
public:
    ~ServerProcess() { stop(); }

    /// Empty on success, else why it did not start. `environment` is added to the server's.
    QString start(const QList<QPair<QString, QString>>& environment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(QStringLiteral(OVRA_SERVER_PATH),
                        {QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--data-dir"), m_data.path()});
        const auto up = [&] { return m_output.contains("anon key: ") && m_output.endsWith('\n'); };
        // Until it says where it listens, or ends without saying so.
        const bool settled = QTest::qWaitFor(
            [&] {
                m_output += m_process.readAll();
                return up() || m_process.state() == QProcess::NotRunning;
            },
            int(kProcessLimit.count()));
        m_output += m_process.readAll();
        if (!settled || !up())
            return QStringLiteral("ovra-server did not start: ") + QString::fromUtf8(m_output);
        for (const QByteArray& line : m_output.split('\n')) {
            if (line.startsWith("listening on "))
                m_url = QString::fromUtf8(line.mid(13));
            else if (line.startsWith("anon key: "))
                m_anonKey = QString::fromUtf8(line.mid(10));
        }
        return {};
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(int(kProcessLimit.count()))) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QString url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QByteArray m_output;
    QString m_url;
    QString m_anonKey;
};

/// How one run of the app ended.
struct AppOutcome
{
    bool finished = false;
    int exitCode = -1;
    QString output;
};

class AppRunFixture : public ::testing::Test
{
protected:
    static constexpr int kRunLimitMs = 90000;

    void SetUp() override
    {
        if (qgetenv("OVRA_TEST_KEYRING") != "1")
            GTEST_SKIP() << "needs a secret service (run under tests/support/with-keyring)";
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QDir(m_home.path()).mkpath(QStringLiteral("run")));
        chmod(QFile::encodeName(m_home.filePath(QStringLiteral("run"))).constData(), 0700);
        clearSharedSecrets();
    }

    void TearDown() override
    {
        if (!IsSkipped())
            clearSharedSecrets();
    }

    /// The secret service outlives each run's home: what the app keeps there under no account of
    /// the home (the back-end session, the list of Slack workspaces) would reach the next run.
    static void clearSharedSecrets()
    {
        SecretServiceKeychain keychain;
        for (const QString& service :
             {SupabaseKeychainStorage::kService, SlackKeychainManager::kService}) {
            // A run that has just ended may still be deleting its items: one gone between the
            // search and the delete fails the call, and the next try finds the rest.
            for (int attempt = 1;; ++attempt) {
                try {
                    keychain.removeAll(service);
                    break;
                } catch (const KeychainError&) {
                    if (attempt == 3)
                        throw;
                    QTest::qWait(200);
                }
            }
        }
    }

    /// Adds `name`=`value` to the environment of the app's next launches (a service's URL).
    void setAppEnvironment(const QString& name, const QString& value)
    {
        m_appEnvironment.append({name, value});
    }
    /// Where the browser stand-in notes the pages it visited.
    QString browserLog() const { return m_home.filePath(QStringLiteral("browser.log")); }

    /// A path inside the test home.
    QString homePath(const QString& name) const { return m_home.filePath(name); }

    /// Where the app keeps this machine's calendars in the test home.
    QString calendarsDir() const { return m_home.filePath(QStringLiteral("data/calendars")); }

    /// Writes one event of `minutes` into the "work" calendar folder.
    void writeCalendarEvent(const QString& uid, const QString& title, const QDateTime& start,
                            int minutes, const QString& location = {})
    {
        const QString dir = calendarsDir() + QStringLiteral("/work");
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(dir + QLatin1Char('/') + uid + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const auto stamp = [](const QDateTime& t) {
            return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8();
        };
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ovra tests//EN\r\n"
                          "BEGIN:VEVENT\r\nUID:" +
                          uid.toUtf8() + "\r\nSUMMARY:" + title.toUtf8() +
                          "\r\nDTSTART:" + stamp(start) +
                          "\r\nDTEND:" + stamp(start.addSecs(minutes * 60)) + "\r\n";
        if (!location.isEmpty())
            text += "LOCATION:" + location.toUtf8() + "\r\n";
        file.write(text + "END:VEVENT\r\nEND:VCALENDAR\r\n");
    }

    /// Writes one card into the address book folder.
    void writeContact(const QString& uid, const QString& first, const QString& last,
                      const QString& phone)
    {
        const QString dir = m_home.filePath(QStringLiteral("data/contacts"));
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile card(dir + QLatin1Char('/') + uid + QStringLiteral(".vcf"));
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + (first + u' ' + last).toUtf8() +
                   "\r\nN:" + last.toUtf8() + ';' + first.toUtf8() +
                   ";;;\r\nTEL;TYPE=CELL:" + phone.toUtf8() + "\r\nEND:VCARD\r\n");
    }

    /// Signs up as `email`, connects this machine's calendars, answers the questions and
    /// skips the welcome, so the script goes on at Today once `todayShows` is there (its list,
    /// or "emptyState" when the calendars hold nothing for today).
    static QStringList signUpWithCalendars(const QString& email,
                                           const QString& todayShows = QStringLiteral("todayList"))
    {
        return QStringList{QStringLiteral("click modeSwitch"),
                           QStringLiteral("type emailField ") + email,
                           QStringLiteral("type passwordField correct-horse-9"),
                           QStringLiteral("type confirmPasswordField correct-horse-9"),
                           QStringLiteral("click primaryButton"),
                           QStringLiteral("wait connectAccounts"),
                           QStringLiteral("click providerCard_appleCalendar"),
                           QStringLiteral("click consentEnable"),
                           QStringLiteral("wait accountGroup_appleCalendar")} +
               finishOnboarding(todayShows);
    }

    /// From the accounts step on: continues, answers the questions and skips the welcome, so
    /// the script goes on at Today once `todayShows` is there.
    static QStringList finishOnboarding(const QString& todayShows = QStringLiteral("todayList"))
    {
        return {QStringLiteral("click continueButton"),
                QStringLiteral("click option_calm"),
                QStringLiteral("click nextButton"),
                QStringLiteral("click option_forget"),
                QStringLiteral("click nextButton"),
                QStringLiteral("click option_nudges"),
                QStringLiteral("click nextButton"),
                QStringLiteral("wait welcomeScreen"),
                QStringLiteral("click welcomeScreen/skipButton"),
                QStringLiteral("wait-gone welcomeScreen"),
                QStringLiteral("wait ") + todayShows};
    }

    /// Opens `destination` from the menu.
    static QStringList go(const QString& destination)
    {
        return {QStringLiteral("click menuButton"), QStringLiteral("wait menuPanel"),
                QStringLiteral("click navItem_") + destination,
                QStringLiteral("wait-gone menuPanel")};
    }

    /// Starts the app with `script` against the back end at `url`.
    std::unique_ptr<QProcess> launch(const QString& url, const QString& anonKey,
                                     const QStringList& script, const QStringList& arguments = {})
    {
        const QString scriptFile = m_home.filePath(QStringLiteral("script-%1.txt").arg(++m_runs));
        QFile file(scriptFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.join(QLatin1Char('\n')).toUtf8());
        file.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_home.path();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SUPABASE_URL"), url);
        env.insert(QStringLiteral("SUPABASE_ANON_KEY"), anonKey);
        env.insert(QStringLiteral("OVRA_TEST_SCREENSHOTS"), QStringLiteral(OVRA_SCREENSHOT_DIR));
        if (!script.isEmpty())
            env.insert(QStringLiteral("OVRA_TEST_SCRIPT"), scriptFile);
        // The desktop's opener is the browser stand-in, which hands callbacks to this app.
        env.insert(QStringLiteral("PATH"),
                   QStringLiteral(OVRA_FAKE_BROWSER_DIR ":") + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("OVRA_TEST_APP"), QStringLiteral(OVRA_APP_PATH));
        env.insert(QStringLiteral("OVRA_TEST_BROWSER_LOG"), browserLog());
        for (const auto& [name, value] : std::as_const(m_appEnvironment))
            env.insert(name, value);
        // Nothing reaches past loopback.
        for (const char* name : {"OPENAI_API_KEY", "OVRA_APPCAST_URL", "OVRA_ANALYTICS_URL",
                                 "GOOGLE_CLIENT_ID", "MICROSOFT_CLIENT_ID"})
            env.remove(QLatin1String(name));

        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process->start(QStringLiteral(OVRA_APP_PATH), arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    /// Waits for the app to end by itself (killed after `limitMs`).
    static AppOutcome finish(QProcess& process, int limitMs = kRunLimitMs)
    {
        return outcomeOf(process, process.waitForFinished(limitMs));
    }

    AppOutcome run(const QString& url, const QString& anonKey, const QStringList& script)
    {
        auto process = launch(url, anonKey, script);
        return finish(*process);
    }

    /// As run(), while this process keeps serving what the app calls on (fakes on loopback or
    /// the session bus).
    AppOutcome runServing(const QString& url, const QString& anonKey, const QStringList& script,
                          int limitMs = kRunLimitMs * 2)
    {
        auto process = launch(url, anonKey, script);
        return finishServing(*process, limitMs);
    }

    /// As finish(), while this process keeps serving.
    static AppOutcome finishServing(QProcess& process, int limitMs = kRunLimitMs * 2)
    {
        return outcomeOf(
            process,
            QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, limitMs));
    }

    /// The run followed its script to the end and the app exited cleanly.
    static void expectClean(const AppOutcome& outcome)
    {
        EXPECT_TRUE(outcome.finished) << "still running";
        EXPECT_EQ(outcome.exitCode, 0) << lastLines(outcome.output);
        EXPECT_FALSE(outcome.output.contains(QStringLiteral("Sanitizer")))
            << lastLines(outcome.output);
        EXPECT_FALSE(outcome.output.contains(QStringLiteral("runtime error:")));
    }

    static std::string lastLines(const QString& output)
    {
        const QStringList lines = output.split(QLatin1Char('\n'));
        return lines.sliced(std::max<qsizetype>(0, lines.size() - 40))
            .join(QLatin1Char('\n'))
            .toStdString();
    }

private:
    /// How `process` ended; killed when it had not `finished` in time.
    static AppOutcome outcomeOf(QProcess& process, bool finished)
    {
        AppOutcome outcome;
        outcome.finished = finished;
        if (!finished) {
            process.kill();
            process.waitForFinished(2000);
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.output = QString::fromUtf8(process.readAll());
        return outcome;
    }

    QTemporaryDir m_home;
    int m_runs = 0;
    QList<QPair<QString, QString>> m_appEnvironment;
};

/// A run whose back end is an ovra-server of its own, started before each test.
class ServedRunFixture : public AppRunFixture
{
protected:
    void SetUp() final
    {
        AppRunFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(server.start(serverEnvironment()), QString());
        prepare();
    }

    /// Added to the server's environment (a provider stand-in's settings).
    virtual QList<QPair<QString, QString>> serverEnvironment() const { return {}; }
    /// The world the test's runs find (calendar events, mail, stand-ins), once the server is up.
    virtual void prepare() {}

    ServerProcess server;
};

} // namespace ovra::test
