// The user's browser in runs of the built app: installed on PATH as "xdg-open", the opener the
// desktop services call. It plays the sign-in pages of the address it is given (following
// redirects with its own cookies, as the server binds the OAuth state to the browser), and
// hands the ovra:// address it ends at to a second launch of the app, as the desktop would.
// OVRA_TEST_APP names the app; OVRA_TEST_BROWSER_LOG, when set, gets one line per visit.
#include "FakeBrowser.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QUrl>

namespace {

void note(const QString& line)
{
    QFile log(qEnvironmentVariable("OVRA_TEST_BROWSER_LOG"));
    if (log.fileName().isEmpty() || !log.open(QIODevice::Append))
        return;
    // Only where it went: the query carries codes and state.
    log.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 2)
        return 2;
    ovra::test::FakeBrowser browser;
    const QUrl end = browser.open(QUrl(app.arguments().at(1)));
    for (const QUrl& visited : browser.visited())
        note(QStringLiteral("visited ") + visited.toString(QUrl::RemoveQuery));
    if (end.scheme() != QLatin1String("ovra")) {
        note(QStringLiteral("stopped at %1 (status %2)")
                 .arg(end.toString(QUrl::RemoveQuery))
                 .arg(browser.lastStatus()));
        return 1;
    }
    note(QStringLiteral("back to the app at ") + end.toString(QUrl::RemoveQuery));
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The second launch only hands the address over; it runs no script of its own.
    env.remove(QStringLiteral("OVRA_TEST_SCRIPT"));
    second.setProcessEnvironment(env);
    second.start(qEnvironmentVariable("OVRA_TEST_APP"), {end.toString(QUrl::FullyEncoded)});
    if (!second.waitForFinished(30000))
        return 1;
    return second.exitCode();
}
