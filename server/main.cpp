// ovra-server: the local back end for running Ovra without a hosted project.
#include "Clock.h"
#include "OvraServer.h"
#include "SecretFile.h"
#include "Sqlite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/stat.h>

using namespace ovra::server;

namespace {
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "ovra-server: %s\n", qPrintable(message));
    return 1;
}

std::nullopt_t failed(const QString& message)
{
    fail(message);
    return std::nullopt;
}

QLoggingCategory::CategoryFilter g_defaultLogFilter = nullptr;

/// Qt's HTTP server logs each request's address and headers: users' tokens and Slack's session
/// keys. Its categories stay off whatever QT_LOGGING_RULES turns on.
void quietHttpServerLog(QLoggingCategory* category)
{
    if (g_defaultLogFilter)
        g_defaultLogFilter(category);
    if (qstrncmp(category->categoryName(), "qt.httpserver", 13) == 0) {
        for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            category->setEnabled(type, false);
    }
}

/// The options from the command line and the environment; none (after saying why) when they
/// cannot be used. Makes the data folder, private to the user.
std::optional<ServerOptions> readOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The local back end of Ovra: accounts, tables, realtime changes, the AI proxy and the "
        "services' OAuth functions over SQLite.\n\n"
        "Environment: OVRA_SERVER_JWT_SECRET (token signing secret, at least 32 bytes; otherwise "
        "generated and kept in <data-dir>/jwt-secret), OVRA_SERVER_ANON_KEY (the public anon key; "
        "otherwise derived from the secret), OVRA_SERVER_AI_KEY (key for --ai-endpoint), "
        "OVRA_SERVER_PASSWORD_ITERATIONS (PBKDF2 rounds of new password hashes, at least 1000; "
        "default 600000; fewer only where speed matters more than strength, as in tests).\n\n"
        "Connecting services (slack, microsoft, notion, linear, todoist, ticktick): register an "
        "OAuth application with the service, with the redirect address "
        "<public-url>/functions/v1/<service>-oauth/callback, and give its client here. Per "
        "service, OVRA_SERVER_<SERVICE>_CLIENT_ID, _CLIENT_SECRET, _SCOPES, _AUTHORIZE_URL, "
        "_TOKEN_URL and _USER_INFO_URL (Slack also _USER_SCOPES), or the same settings in lower "
        "case (client_id, ...) under the service's name in "
        "<data-dir>/oauth-providers.json; the environment wins. Endpoints default to the "
        "services' own; a service without a client id is not offered.\n\n"
        "Limits per request, connection, realtime socket, client address and e-mail address "
        "(sizes, deadlines, requests and answers waiting, channels and bindings, rate limits) are "
        "listed in the limits table of README.md, under \"The local back end\". The client "
        "address behind a reverse proxy is the one it forwards when --trusted-proxy names it.");
    parser.addHelpOption();
    const QCommandLineOption listenOption("listen", "Address to listen on (default 127.0.0.1).",
                                          "address", "127.0.0.1");
    const QCommandLineOption portOption(
        "port",
        "Port; 0 picks a free one; auto the one this data folder's server had last time, or a "
        "free one when that is taken, kept in <data-dir>/port (default 54321).",
        "port", "54321");
    const QCommandLineOption dataOption("data-dir", "Folder for the database, secret and mails.",
                                        "folder");
    const QCommandLineOption dbOption(
        "database", "Database file (default <data-dir>/ovra-server.sqlite).", "file");
    const QCommandLineOption confirmOption(
        "require-confirmation",
        "Sign-up waits for the e-mail link (written to <data-dir>/outbox).");
    const QCommandLineOption aiOption("ai-endpoint",
                                      "Chat-completions URL the AI proxy forwards to.", "url");
    const QCommandLineOption anonOption(
        "anon-key",
        "Public anon key clients present (default: OVRA_SERVER_ANON_KEY, else derived).", "key");
    const QCommandLineOption remoteOption(
        "allow-remote",
        "Allow a --listen address outside loopback (the server speaks plain HTTP).");
    const QCommandLineOption aiModelOption(
        "ai-model", "Model every AI proxy request uses (default gpt-4o-mini).", "model",
        "gpt-4o-mini");
    const QCommandLineOption aiTokensOption(
        "ai-max-tokens", "Longest answer, in tokens, the AI proxy asks for (default 2048).",
        "tokens", "2048");
    const QCommandLineOption aiDailyOption("ai-daily-limit",
                                           "AI proxy requests per user and UTC day (default 200).",
                                           "requests", "200");
    const QCommandLineOption publicOption(
        "public-url",
        "Address browsers reach the server at, for OAuth callbacks and mail links (default: the "
        "address it listens on).",
        "url");
    const QCommandLineOption proxyOption(
        "trusted-proxy",
        "Address of the reverse proxy in front of the server: requests from it are counted "
        "against the client address it appends to X-Forwarded-For (default: none; the header "
        "is ignored).",
        "address");
    parser.addOptions({listenOption, portOption, dataOption, dbOption, confirmOption, aiOption,
                       anonOption, remoteOption, aiModelOption, aiTokensOption, aiDailyOption,
                       publicOption, proxyOption});
    parser.process(app);

    ServerOptions options;
    options.address = QHostAddress(parser.value(listenOption));
    // A stable address keeps the links in mails sent before a restart working.
    const bool keptPort = parser.value(portOption) == "auto";
    bool portOk = keptPort;
    const uint port = keptPort ? 0 : parser.value(portOption).toUInt(&portOk);
    if (options.address.isNull())
        return failed("not an IP address: " + parser.value(listenOption));
    if (!portOk || port > 65535)
        return failed("not a port: " + parser.value(portOption));
    if (!options.address.isLoopback()) {
        if (!parser.isSet(remoteOption))
            return failed(parser.value(listenOption) +
                          " is not a loopback address; pass --allow-remote to listen there");
        std::fprintf(stderr,
                     "ovra-server: warning: listening on %s over plain HTTP; passwords "
                     "and tokens cross the network unencrypted\n",
                     qPrintable(parser.value(listenOption)));
    }
    options.port = quint16(port);
    const QString dataDir = parser.isSet(dataOption)
                                ? parser.value(dataOption)
                                : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataDir);
    QFile::setPermissions(dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    options.databasePath = parser.isSet(dbOption) ? parser.value(dbOption)
                                                  : QDir(dataDir).filePath("ovra-server.sqlite");
    options.mailDir = QDir(dataDir).filePath("outbox");
    if (keptPort)
        options.portFile = QDir(dataDir).filePath("port");
    options.jwtSecret = env("OVRA_SERVER_JWT_SECRET").toUtf8();
    if (options.jwtSecret.isEmpty())
        options.jwtSecret = SecretFile::loadOrCreate(QDir(dataDir).filePath("jwt-secret"));
    if (options.jwtSecret.isEmpty())
        return failed("cannot read or create the secret in " + dataDir);
    if (options.jwtSecret.size() < 32)
        return failed("OVRA_SERVER_JWT_SECRET is shorter than 32 bytes");
    options.anonKey =
        parser.isSet(anonOption) ? parser.value(anonOption) : env("OVRA_SERVER_ANON_KEY");
    options.requireConfirmation = parser.isSet(confirmOption);
    options.aiEndpoint = QUrl(parser.value(aiOption));
    options.aiKey = env("OVRA_SERVER_AI_KEY");
    if (const QString rounds = env("OVRA_SERVER_PASSWORD_ITERATIONS"); !rounds.isEmpty()) {
        bool roundsOk = false;
        options.passwordIterations = rounds.toInt(&roundsOk);
        if (!roundsOk || options.passwordIterations < 1000)
            return failed("OVRA_SERVER_PASSWORD_ITERATIONS takes a whole number of at least 1000");
    }
    options.aiModel = parser.value(aiModelOption);
    bool tokensOk = false, dailyOk = false;
    options.aiMaxTokens = parser.value(aiTokensOption).toInt(&tokensOk);
    options.aiDailyLimit = parser.value(aiDailyOption).toInt(&dailyOk);
    if (!tokensOk || options.aiMaxTokens < 1 || !dailyOk || options.aiDailyLimit < 0)
        return failed("--ai-max-tokens and --ai-daily-limit take whole numbers");
    options.publicUrl = QUrl(parser.value(publicOption), QUrl::StrictMode);
    if (parser.isSet(publicOption) &&
        (!options.publicUrl.isValid() || options.publicUrl.isRelative()))
        return failed("--public-url takes an absolute URL");
    if (parser.isSet(proxyOption)) {
        options.trustedProxy = QHostAddress(parser.value(proxyOption));
        if (options.trustedProxy.isNull())
            return failed("not an IP address: " + parser.value(proxyOption));
    }
    QString problem;
    options.oauthProviders =
        OAuthProvider::load(QDir(dataDir).filePath("oauth-providers.json"),
                            QProcessEnvironment::systemEnvironment(), &problem);
    if (!problem.isEmpty())
        return failed(problem);

    return options;
}
} // namespace

int main(int argc, char** argv)
{
    g_defaultLogFilter = QLoggingCategory::installFilter(quietHttpServerLog);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("ovra-server");
    // Everything the server writes (database, secret, mails) is its user's alone.
    umask(077);
    const auto read = readOptions(app);
    if (!read)
        return 1;
    const ServerOptions& options = *read;

    // Only what start-up throws is a database that cannot be opened; every request answers
    // its own failures.
    std::unique_ptr<OvraServer> server;
    try {
        server = std::make_unique<OvraServer>(options, ovra::Clock::system());
    } catch (const ovra::SqliteError& e) {
        return fail("cannot open the database " + options.databasePath + ": " + e.what());
    }
    // A database made before the server kept its files private.
    QFile::setPermissions(options.databasePath, QFile::ReadOwner | QFile::WriteOwner);
    const quint16 chosen = server->start();
    if (chosen == 0)
        return fail("cannot listen on " + options.address.toString() + ":" +
                    QString::number(options.port));
    std::printf("listening on %s\n", qPrintable(server->baseUrl().toString()));
    std::printf("anon key: %s\n", qPrintable(server->anonKey()));
    std::fflush(stdout);
    return app.exec();
}
