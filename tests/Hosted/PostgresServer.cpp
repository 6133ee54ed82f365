#include "PostgresServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <ostream>
#include <pwd.h>
#include <unistd.h>

namespace ovra::test {

namespace {
constexpr int kWaitMs = 60000;

QString bin(const QString& program)
{
    return QStringLiteral(OVRA_POSTGRES_BIN "/") + program;
}

// "ERROR:  42501: new row violates ..." as psql prints it at verbose verbosity.
void readError(const QString& stderrText, PostgresServer::Result& result)
{
    static const QRegularExpression first(QStringLiteral("^(?:psql:[^\\n]*?)?ERROR:  (\\w{5}): "
                                                         "([^\\n]*)$"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = first.match(stderrText);
    if (match.hasMatch()) {
        result.sqlState = match.captured(1);
        result.error = match.captured(2);
    } else {
        result.error = stderrText.isEmpty() ? QStringLiteral("psql failed") : stderrText;
    }
}
// Runs one query as an API role and reports it on one line: "ok" and its values (each ended by
// \x1f), or "error", the SQLSTATE and the message. The exception block undoes what failed.
const char* kTry = R"(
create function pg_temp.ovra_try(p_role text, p_claims text, p_sql text) returns text
language plpgsql as $try$
declare
  v text;
  result text := '';
begin
  if p_role <> '' then
    perform set_config('request.jwt.claims', p_claims, true);
    execute format('set local role %I', p_role);
  end if;
  for v in execute p_sql loop
    result := result || coalesce(v, '') || chr(31);
  end loop;
  return 'ok ' || replace(result, chr(10), ' ');
exception when others then
  return 'error ' || sqlstate || ' ' || replace(sqlerrm, chr(10), ' ');
end
$try$;
)";

QString claimsOf(const PostgresServer::Session& who)
{
    QJsonObject claims{{"role", who.role}};
    if (!who.userId.isEmpty())
        claims.insert("sub", who.userId);
    return QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact));
}
} // namespace

QString sqlText(const QString& text)
{
    QString quoted = text;
    quoted.replace('\'', QStringLiteral("''"));
    return '\'' + quoted + '\'';
}

PostgresServer::PostgresServer()
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return;
    }
    m_socketDir = m_dir.path();
    m_dataDir = m_dir.filePath(QStringLiteral("data"));
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody ||
            chown(m_socketDir.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_problem = QStringLiteral("cannot hand the folder to nobody");
            return;
        }
    }
    if (!runProgram(bin("initdb"),
                    {"-D", m_dataDir, "-U", "supabase_admin", "--auth=trust", "--encoding=UTF8",
                     "--locale=C.UTF-8", "--no-sync", "--no-instructions"}))
        return;
    // No TCP listener: the socket in the temporary folder is the only way in.
    const QString options =
        QStringLiteral("-h '' -k %1 -F -c wal_level=logical -c max_connections=20")
            .arg(m_socketDir);
    if (!runProgram(bin("pg_ctl"), {"-D", m_dataDir, "-l", m_dir.filePath("server.log"), "-o",
                                    options, "-w", "-t", "30", "start"}))
        return;
    m_running = true;
}

PostgresServer::~PostgresServer()
{
    if (m_running)
        runProgram(bin("pg_ctl"), {"-D", m_dataDir, "-m", "immediate", "-w", "stop"});
}

bool PostgresServer::runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    if (geteuid() == 0) {
        process.setProgram(QStringLiteral("setpriv"));
        process.setArguments(
            QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program} +
            arguments);
    } else {
        process.setProgram(program);
        process.setArguments(arguments);
    }
    process.setWorkingDirectory(m_socketDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_problem =
            QFileInfo(program).fileName() + ": " + QString::fromLocal8Bit(process.readAll());
        if (QFile log(m_dir.filePath("server.log")); log.open(QIODevice::ReadOnly))
            m_problem += QString::fromLocal8Bit(log.readAll());
        return false;
    }
    return true;
}

PostgresServer::Result PostgresServer::psql(const QStringList& arguments, const QByteArray& input,
                                            const QString& login) const
{
    QProcess process;
    process.setProgram(bin("psql"));
    process.setArguments(QStringList{"-X", "-q", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1",
                                     "-v", "VERBOSITY=verbose", "-h", m_socketDir, "-U", login,
                                     "-d", "postgres"} +
                         arguments);
    process.start();
    process.write(input);
    process.closeWriteChannel();
    Result result;
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished();
        result.error = QStringLiteral("psql did not finish");
        return result;
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        readError(QString::fromUtf8(process.readAllStandardError()), result);
        return result;
    }
    result.rows = out.split('\n', Qt::SkipEmptyParts);
    return result;
}

PostgresServer::Result PostgresServer::run(const QString& sql, const Session& who) const
{
    QString script = QStringLiteral("\\set VERBOSITY verbose\nbegin;\n");
    if (!who.role.isEmpty()) {
        script += QStringLiteral("set local role %1;\nset local request.jwt.claims = %2;\n")
                      .arg(who.role, sqlText(claimsOf(who)));
    }
    script += sql + QStringLiteral("\n;\ncommit;\n");
    return psql({}, script.toUtf8());
}

QList<PostgresServer::Result>
PostgresServer::runEach(const QList<QPair<QString, Session>>& queries) const
{
    QString script = QString::fromLatin1(kTry);
    for (const auto& [sql, who] : queries)
        script += QStringLiteral("select pg_temp.ovra_try(%1, %2, %3);\n")
                      .arg(sqlText(who.role), sqlText(claimsOf(who)), sqlText(sql));
    const Result all = psql({}, script.toUtf8());
    QList<Result> out;
    for (const QString& line : all.rows) {
        Result r;
        if (line.startsWith("ok")) {
            r.rows = line.mid(3).split(QChar(31), Qt::SkipEmptyParts);
        } else {
            r.sqlState = line.section(' ', 1, 1);
            r.error = line.section(' ', 2);
        }
        out.append(r);
    }
    // A broken script answers for every query.
    while (out.size() < queries.size())
        out.append(Result{all.ok() ? QStringLiteral("no answer") : all.error, all.sqlState, {}});
    return out;
}

PostgresServer::Result PostgresServer::runFile(const QString& path, const QString& login) const
{
    return psql({"--single-transaction", "-f", path}, {}, login);
}

} // namespace ovra::test

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
