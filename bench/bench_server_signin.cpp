// ovra-server answering password sign-ins while anonymous sign-ups flood it: sign-ins answered
// per second with no other load, and with 32 sign-ups (each a full 600,000-round hash) always in
// flight. In-process server on loopback, real hashing cost; the flood ends with the benchmark.
#include "../tests/support/SignUpFlood.h"
#include "BenchFigures.h"
#include "Clock.h"
#include "OvraServer.h"
#include "QuietBenchmarkMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

using namespace ovra;

namespace {

constexpr int kFloodWidth = 32;
constexpr int kFloodMost = 5000;

struct Bench
{
    QTemporaryDir dir;
    std::unique_ptr<server::OvraServer> server;
    QNetworkAccessManager network;
    double quietPerSecond = 0;
    bool signedUp = false;

    Bench()
    {
        server::ServerOptions o;
        o.port = 0;
        o.databasePath = dir.filePath("ovra-server.sqlite");
        o.mailDir = dir.filePath("outbox");
        o.jwtSecret = "bench-secret-long-enough-for-hs256-signing";
        // The bench's own sign-ins and the flood are not to meet the per-address limits.
        o.signInAttemptsPerWindow = 100000;
        o.accountRequestsPerWindow = 100000;
        o.maxConnectionsPerAddress = 100000;
        server = std::make_unique<server::OvraServer>(o, Clock::system());
        server->start();
        signedUp = post("/auth/v1/signup",
                        R"({"email":"ada@example.com","password":"secret-pass"})") == 200;
    }

    /// Status of one request; 0 when it got no answer within a minute.
    int post(const QString& path, const QByteArray& body)
    {
        QNetworkRequest request(QUrl(server->baseUrl().toString() + path));
        request.setRawHeader("apikey", server->anonKey().toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    bool signIn()
    {
        return post("/auth/v1/token?grant_type=password",
                    R"({"email":"ada@example.com","password":"secret-pass"})") == 200;
    }
};

// Made under the application that runQuietly() starts, and ended by the last benchmark, so
// the server stops while Qt is still up.
std::unique_ptr<Bench>& benchSlot()
{
    static std::unique_ptr<Bench> b;
    return b;
}

Bench& bench()
{
    if (!benchSlot())
        benchSlot() = std::make_unique<Bench>();
    return *benchSlot();
}

void runSignIns(benchmark::State& state)
{
    if (!bench().signedUp) {
        state.SkipWithError("the server did not start or sign the user up");
        return;
    }
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state)
        if (!bench().signIn())
            state.SkipWithError("a sign-in was not answered with a session");
    const double perSecond = double(state.iterations()) * 1000.0 / double(wall.elapsed());
    state.SetItemsProcessed(state.iterations());
    state.counters["sign_ins_per_s"] = perSecond;
    state.counters["load"] = bench::loadAverage();
    if (state.range(0) == 0) {
        bench().quietPerSecond = perSecond;
        return;
    }
    const double share = perSecond / bench().quietPerSecond;
    state.counters["x_quiet"] = share;
    bench::recordFigure("server: sign-ins answered per s, sign-ups flooding", perSecond, "/s",
                        share, ">= 0.5 x quiet rate", share >= 0.5);
}

void BM_SignInsQuiet(benchmark::State& state)
{
    runSignIns(state);
}

void BM_SignInsWhileSignUpsFlood(benchmark::State& state)
{
    test::SignUpFlood flood(bench().server->baseUrl(), bench().server->anonKey(), kFloodWidth,
                            kFloodMost);
    flood.start();
    runSignIns(state);
    state.counters["sign_ups_answered"] = flood.answered();
    flood.stop();
    benchSlot().reset();
}

} // namespace

BENCHMARK(BM_SignInsQuiet)->Arg(0)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignInsWhileSignUpsFlood)
    ->Arg(1)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runQuietly(argc, argv);
}
