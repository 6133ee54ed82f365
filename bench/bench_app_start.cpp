// Cold start of the app to the first frame of the main window (offscreen), with a signed-in,
// onboarded user and seven cached focus items, and the resident memory after start. Each run
// is a fresh process over the same prepared data folder; the figures are the median of five.
#include "AppContext.h"
#include "AppPaths.h"
#include "AppShell.h"
#include "AuthGate.h"
#include "FocusItem.h"
#include "InMemoryKeychain.h"
#include "KnownOnboardingProgress.h"
#include "RecordingNotificationPresenter.h"
#include "SupabaseAuth.h"
#include "SupabaseKeychainStorage.h"
#include "SupabaseSession.h"
#include "SystemEvents.h"
#include "UserDefaults.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace ovra;

namespace {

constexpr int kRuns = 5;
const QUrl kNoBackEnd(QStringLiteral("http://127.0.0.1:9"));

// Milliseconds since this process was started, loading of its libraries included.
qint64 processAgeMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    // Field 22, counted after the command name's closing parenthesis.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startedSec = fields.value(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    const double nowSec = uptime.readAll().split(' ').value(0).toDouble();
    return qint64((nowSec - startedSec) * 1000);
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The session and the keychain live in the data folder's file, read back by every run.
QString sessionFile(const QString& root)
{
    return root + QStringLiteral("/bench-session.json");
}

Signal focusSignal(int i)
{
    Signal s;
    s.source = SignalSource::imap;
    s.key = {SignalSource::imap, QStringLiteral("bench"), QStringLiteral("m%1").arg(i),
             std::nullopt};
    s.title = QStringLiteral("Follow up on item %1").arg(i);
    s.timestamp = QDateTime::currentDateTimeUtc().addSecs(-600 * i);
    s.participants = {QStringLiteral("person%1@example.com").arg(i)};
    return s;
}

int prepare(const QString& root, InMemoryKeychain& keychain, RecordingNotificationPresenter& bell)
{
    SystemEvents events;
    AppContext context({keychain, bell, events, kNoBackEnd, QStringLiteral("bench"), {}});
    QList<FocusItem> items;
    for (int i = 0; i < 7; ++i) {
        FocusItem item;
        item.signal = focusSignal(i);
        item.id = item.signal.id();
        item.rank = i + 1;
        item.whyItMatters = QStringLiteral("Waiting on your answer");
        items.append(item);
    }
    context.engine.saveCachedFocusItems(items);

    SupabaseSession session;
    session.accessToken = QStringLiteral("bench-access");
    session.refreshToken = QStringLiteral("bench-refresh");
    session.expiresAt = QDateTime::currentDateTimeUtc().addDays(1);
    session.user.id = QUuid::createUuid();
    session.user.email = QStringLiteral("bench@example.com");
    QFile file(sessionFile(root));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QJsonDocument(session.toJson()).toJson());
    context.defaults.setString(KnownOnboardingProgress::kKeyPrefix + session.user.idString(),
                               QStringLiteral("dashboard_unlocked"));
    return 0;
}

// One cold start: prints the time to the main window's first frame and the resident memory
// then and two and a half seconds later (the start-up load has run).
int measure(const QString& root, InMemoryKeychain& keychain, RecordingNotificationPresenter& bell)
{
    QFile file(sessionFile(root));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    SupabaseKeychainStorage(keychain).save(SupabaseAuth::kStorageKey, file.readAll());

    SystemEvents events;
    AppContext context({keychain, bell, events, kNoBackEnd, QStringLiteral("bench"), {}});
    AppShell shell(context);
    if (!shell.start())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(shell.engine().rootObjects().value(0));
    qint64 frameMs = -1;
    qint64 frameRss = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (frameMs < 0 && shell.gate().route() == AuthGate::Route::Dashboard) {
            frameMs = processAgeMs();
            frameRss = residentKiB();
            QTimer::singleShot(2500, qApp, &QCoreApplication::quit);
        }
    });
    QTimer::singleShot(20000, qApp, &QCoreApplication::quit);
    QGuiApplication::exec();
    if (frameMs < 0)
        return 1;
    QFile figures(root + QStringLiteral("/figures.txt"));
    if (!figures.open(QIODevice::WriteOnly))
        return 1;
    figures.write(
        QStringLiteral("%1 %2 %3").arg(frameMs).arg(frameRss).arg(residentKiB()).toUtf8());
    return 0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3) {
        QGuiApplication app(argc, argv);
        const QString mode = QString::fromLocal8Bit(argv[1]);
        const QString root = QString::fromLocal8Bit(argv[2]);
        AppPaths::setRootOverride(root);
        InMemoryKeychain keychain;
        RecordingNotificationPresenter bell;
        return mode == QLatin1String("--prepare") ? prepare(root, keychain, bell)
                                                  : measure(root, keychain, bell);
    }

    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    const auto run = [&](const QString& mode) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {mode, data.path()});
        child.waitForFinished(60000);
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    };
    if (!run(QStringLiteral("--prepare"))) {
        std::fprintf(stderr, "preparing the data folder failed\n");
        return 1;
    }
    QList<double> startMs, rssAtFrame, rssAfter;
    for (int i = 0; i < kRuns; ++i) {
        QFile figures(data.filePath(QStringLiteral("figures.txt")));
        if (!run(QStringLiteral("--measure")) || !figures.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "run %d did not reach the main window\n", i + 1);
            return 1;
        }
        const QList<QByteArray> values = figures.readAll().split(' ');
        startMs.append(values.value(0).toDouble());
        rssAtFrame.append(values.value(1).toDouble() / 1024);
        rssAfter.append(values.value(2).toDouble() / 1024);
        figures.remove();
    }
    std::printf("app start to first main-window frame (7 cached items, offscreen), median of %d:\n"
                "  %.0f ms (runs:",
                kRuns, median(startMs));
    for (double ms : startMs)
        std::printf(" %.0f", ms);
    std::printf(")\n  resident memory at that frame: %.1f MiB, 2.5 s later: %.1f MiB\n",
                median(rssAtFrame), median(rssAfter));
    return 0;
}
