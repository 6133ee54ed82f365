// IMAP: parsing a large FETCH reply, and a full fetch of 25 messages over TLS from a local
// Dovecot, reported beside Python's imaplib running the same commands against the same server.
#include "../tests/IMAP/DovecotServer.h"
#include "../tests/IMAP/MailFixtures.h"
#include "IMAPClient.h"
#include "IMAPMessageParser.h"
#include "IMAPResponse.h"
#include "IMAPResponseFramer.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <benchmark/benchmark.h>

using namespace ovra;

namespace {

// One FETCH response per message, each with a 500-byte body literal, as the client asks.
QByteArray fetchReply(qsizetype targetBytes)
{
    QByteArray reply;
    const QByteArray body = QByteArray(480, 'x') + "\r\nA004 OK trap\r\n";
    for (int n = 1; reply.size() < targetBytes; ++n) {
        reply += "* " + QByteArray::number(n) + " FETCH (UID " + QByteArray::number(n) +
                 " FLAGS (\\Seen) INTERNALDATE \"07-Mar-2026 09:15:00 +0000\" ENVELOPE "
                 "(\"Sat, 7 Mar 2026\" \"=?UTF-8?Q?Caf=C3=A9?= plans\" ((\"Zoe\" NIL \"zoe\" "
                 "\"example.org\")) NIL NIL ((NIL NIL \"ann\" \"x.io\")) NIL NIL NIL \"<m@x>\") "
                 "BODYSTRUCTURE (\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"8bit\" 500 "
                 "9 NIL NIL NIL) BODY[TEXT]<0> {" +
                 QByteArray::number(body.size()) + "}\r\n" + body + ")\r\n";
    }
    return reply + "A004 OK Fetch completed.\r\n";
}

void parseFetchReply(benchmark::State& state)
{
    const QByteArray reply = fetchReply(state.range(0) * 1024 * 1024);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        IMAPResponseFramer framer;
        int messages = 0;
        for (qsizetype i = 0; i < reply.size(); i += 65536) {
            framer.append(reply.mid(i, 65536));
            while (auto unit = framer.next()) {
                const IMAPResponse r = parseIMAPResponse(*unit);
                if (const auto* data = std::get_if<IMAPFetchData>(&r))
                    messages += imapMessage::emailFromFetch(*data, 1, now).has_value();
            }
        }
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(parseFetchReply)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

test::DovecotServer* dovecot = nullptr;

IMAPAccount benchAccount()
{
    IMAPAccount a;
    a.id = QUuid::createUuid();
    a.email = QString::fromUtf8(test::DovecotServer::kUser);
    a.username = a.email;
    a.imapHost = QStringLiteral("localhost");
    a.imapPort = dovecot->tlsPort();
    a.security = IMAPSecurity::ssl;
    return a;
}

// The same script through imaplib, in a Python process kept running beside us: each iteration
// runs one of our fetches and then one of imaplib's, so both see the same machine load.
// Login, SELECT, UID SEARCH SINCE, UID FETCH, LOGOUT; the SSL context is built once, as
// imaplib users do.
const char kImaplibScript[] = R"(
import imaplib, ssl, sys, time, datetime
ctx = ssl.create_default_context(cafile=sys.argv[1])
since = (datetime.date.today() - datetime.timedelta(days=3)).strftime('%d-%b-%Y')
items = '(UID FLAGS INTERNALDATE ENVELOPE BODYSTRUCTURE BODY.PEEK[TEXT]<0.500>)'
for _ in sys.stdin:
    start = time.perf_counter()
    m = imaplib.IMAP4_SSL('localhost', int(sys.argv[2]), ssl_context=ctx)
    # imaplib's LOGIN cannot send 8-bit passwords; AUTHENTICATE PLAIN carries them.
    m.authenticate('PLAIN', lambda _: ('\0' + sys.argv[3] + '\0' + sys.argv[4]).encode())
    m.select('INBOX')
    uids = m.uid('SEARCH', 'SINCE', since)[1][0].split()[-25:]
    data = m.uid('FETCH', b','.join(uids).decode(), items)[1]
    assert len([d for d in data if isinstance(d, tuple)]) == 25
    m.logout()
    print(time.perf_counter() - start, flush=True)
)";

void fetch25BesideImaplib(benchmark::State& state)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kImaplibScript), dovecot->caPath(),
                  QString::number(dovecot->tlsPort()),
                  QString::fromUtf8(test::DovecotServer::kUser),
                  QString::fromUtf8(test::DovecotServer::kPassword)});
    if (!python.waitForStarted()) {
        state.SkipWithError("python3 did not start");
        return;
    }
    IMAPClient client(dovecot->caCertificates());
    const IMAPAccount account = benchAccount();
    const QString password = QString::fromUtf8(test::DovecotServer::kPassword);
    const QDateTime since = QDateTime::currentDateTimeUtc().addDays(-3);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto emails = QCoro::waitFor(client.fetchRecentEmails(account, password, since, 25));
        const double seconds = timer.nsecsElapsed() / 1e9;
        python.write("\n");
        if (emails.size() != 25 || !python.waitForReadyRead(60000)) {
            state.SkipWithError(emails.size() != 25 ? "expected 25 messages"
                                                    : python.readAllStandardError().constData());
            break;
        }
        ours += seconds;
        theirs += python.readLine().trimmed().toDouble();
        state.SetIterationTime(seconds);
    }
    python.closeWriteChannel();
    python.waitForFinished(10000);
    state.counters["imaplib_ms"] = theirs * 1000 / std::max<double>(1, state.iterations());
    state.counters["ours_over_imaplib"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(fetch25BesideImaplib)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    test::DovecotServer server;
    if (const QString error = server.start(); !error.isEmpty()) {
        qCritical("Dovecot: %s", qPrintable(error));
        return 1;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int n = 1; n <= 40; ++n)
        server.addMessage(test::plainMessage(n, now.addSecs(-3600 + n)), now.addSecs(-3600 + n));
    dovecot = &server;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
