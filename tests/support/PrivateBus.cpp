#include "PrivateBus.h"

#include "Await.h"

namespace ovra::test {

PrivateBus::~PrivateBus()
{
    m_daemon.kill();
    m_daemon.waitForFinished(3000);
}

// The daemon prints its address once it listens.
bool PrivateBus::start(const QProcessEnvironment& environment)
{
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"),
         QStringLiteral("--print-address=1"),
         QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
    if (!m_daemon.waitForReadyRead(int(kProcessLimit.count())))
        return false;
    address = QString::fromUtf8(m_daemon.readLine().trimmed());
    return !address.isEmpty();
}

} // namespace ovra::test
