#pragma once

// A real Dovecot for tests: configured in a temporary folder, run in the foreground on free
// loopback ports (plain with STARTTLS, and implicit TLS), with a test CA and server
// certificate made by openssl, a passwd-file user and Maildir messages written as files.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace ovra::test {

class DovecotServer
{
public:
    static constexpr const char* kUser = "ann@example.org";
    // Spaces, quotes and parentheses need quoting; the 8-bit letter needs a literal.
    static constexpr const char* kPassword = "s3cret \"pass\" (1) \xc3\xbc";

    DovecotServer() = default;
    ~DovecotServer() { stop(); }

    /// Starts Dovecot; returns an empty string or the reason it could not start.
    QString start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        QDir(m_dir.path()).mkpath(QStringLiteral("mail"));
        if (QString e = makeCertificates(); !e.isEmpty())
            return e;
        m_plainPort = freePort();
        m_tlsPort = freePort();
        writeFile(QStringLiteral("passwd"),
                  QByteArray(kUser) + ":{PLAIN}" + kPassword + "::::::\n");
        writeFile(QStringLiteral("dovecot.conf"), config());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Dovecot goes down with the test process, also when a test is killed.
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(QStringLiteral("dovecot"),
                        {QStringLiteral("-F"), QStringLiteral("-c"), path("dovecot.conf")});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("dovecot did not start");
        const bool up =
            QTest::qWaitFor([&] { return accepts(m_plainPort) && accepts(m_tlsPort); }, 10000);
        if (!up) {
            return QStringLiteral("dovecot is not listening: ") +
                   QString::fromLocal8Bit(m_process.readAll());
        }
        return {};
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    quint16 plainPort() const { return m_plainPort; }
    quint16 tlsPort() const { return m_tlsPort; }
    QString caPath() const { return path("ca.pem"); }
    QList<QSslCertificate> caCertificates() const
    {
        return QSslCertificate::fromPath(path("ca.pem"));
    }
    QSslCertificate serverCertificate() const
    {
        return QSslCertificate::fromPath(path("server.pem")).value(0);
    }

    /// Writes one message into the user's INBOX with its arrival time (the INTERNALDATE).
    bool addMessage(const QByteArray& rfc822, const QDateTime& arrived, bool seen = false)
    {
        const QString maildir = path("mail/") + QLatin1String(kUser) + QStringLiteral("/Maildir");
        for (const char* sub : {"cur", "new", "tmp"})
            QDir().mkpath(maildir + QLatin1Char('/') + QLatin1String(sub));
        // Names sort in arrival order, so Dovecot hands out UIDs in that order.
        const QString name = QStringLiteral("%1.M%2P1.ovra:2,%3")
                                 .arg(arrived.toSecsSinceEpoch())
                                 .arg(++m_messageCounter, 6, 10, QLatin1Char('0'))
                                 .arg(seen ? QStringLiteral("S") : QString());
        const QString file = maildir + QStringLiteral("/cur/") + name;
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(rfc822) != rfc822.size())
            return false;
        f.close();
        utimbuf times{arrived.toSecsSinceEpoch(), arrived.toSecsSinceEpoch()};
        utime(QFile::encodeName(file).constData(), &times);
        ownByMailUser(path("mail"));
        return true;
    }

    /// Deletes the oldest message file, as an expunge by another client would.
    bool removeFirstMessage()
    {
        QDir cur(path("mail/") + QLatin1String(kUser) + QStringLiteral("/Maildir/cur"));
        const QStringList files = cur.entryList(QDir::Files, QDir::Name);
        return !files.isEmpty() && cur.remove(files.first());
    }

private:
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    void writeFile(const QString& name, const QByteArray& content) const
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }

    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    static bool accepts(quint16 port)
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        return s.waitForConnected(200);
    }

    QString makeCertificates() const
    {
        const QString ext = m_dir.filePath(QStringLiteral("ext.cnf"));
        writeFile(QStringLiteral("ext.cnf"), "subjectAltName=DNS:localhost\nbasicConstraints="
                                             "CA:FALSE\nextendedKeyUsage=serverAuth\n");
        const QList<QStringList> steps = {
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "2", "-subj",
             "/CN=Ovra Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"},
            {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             path("server.key"), "-out", path("server.csr"), "-subj", "/CN=localhost"},
            {"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey",
             path("ca.key"), "-CAcreateserial", "-out", path("server.pem"), "-days", "2",
             "-extfile", ext},
        };
        for (const QStringList& args : steps) {
            QProcess p;
            p.start(QStringLiteral("openssl"), args);
            if (!p.waitForFinished(20000) || p.exitCode() != 0)
                return QStringLiteral("openssl failed: ") +
                       QString::fromLocal8Bit(p.readAllStandardError());
        }
        return {};
    }

    // As root the mail belongs to "nobody" (Dovecot refuses to serve mail as root).
    uid_t mailUid() const { return getuid() == 0 ? 65534 : getuid(); }
    gid_t mailGid() const { return getuid() == 0 ? 65534 : getgid(); }

    void ownByMailUser(const QString& dir) const
    {
        if (getuid() != 0)
            return;
        QProcess::execute(
            QStringLiteral("chown"),
            {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(mailUid()).arg(mailGid()), dir});
    }

    QByteArray config() const
    {
        const QByteArray d = QFile::encodeName(m_dir.path());
        const bool root = getuid() == 0;
        const QByteArray self = qgetenv("USER").isEmpty() ? QByteArray("nobody") : qgetenv("USER");
        QByteArray c;
        c += "base_dir = " + d + "/run\nstate_dir = " + d + "/state\n";
        c += "log_path = " + d + "/dovecot.log\nprotocols = imap\nlisten = 127.0.0.1\n";
        c += "ssl = yes\nssl_cert = <" + d + "/server.pem\nssl_key = <" + d + "/server.key\n";
        c += "disable_plaintext_auth = no\nauth_failure_delay = 0\n";
        c += "auth_mechanisms = plain login\nmail_location = maildir:~/Maildir\n";
        c += "default_internal_user = " + (root ? QByteArray("dovecot") : self) + "\n";
        c += "default_login_user = " + (root ? QByteArray("dovenull") : self) + "\n";
        c += "default_internal_group = " + (root ? QByteArray("dovecot") : self) + "\n";
        c += "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + d + "/passwd\n}\n";
        c += "userdb {\n  driver = static\n  args = uid=" + QByteArray::number(mailUid()) +
             " gid=" + QByteArray::number(mailGid()) + " home=" + d + "/mail/%u\n}\n";
        c += "service imap-login {\n  chroot =\n  inet_listener imap {\n    address = 127.0.0.1\n"
             "    port = " +
             QByteArray::number(m_plainPort) +
             "\n  }\n  inet_listener imaps {\n    address = 127.0.0.1\n    port = " +
             QByteArray::number(m_tlsPort) + "\n    ssl = yes\n  }\n}\n";
        c += "service anvil {\n  chroot =\n}\n";
        return c;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_plainPort = 0;
    quint16 m_tlsPort = 0;
    int m_messageCounter = 0;
};

} // namespace ovra::test
