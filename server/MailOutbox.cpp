#include "MailOutbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace ovra::server {

MailOutbox::MailOutbox(QString folder) : m_folder(std::move(folder)) {}

void MailOutbox::send(const QString& to, const QString& subject, const QString& body)
{
    QDir().mkpath(m_folder);
    const QDir dir(m_folder);
    const QString stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss-zzz");
    QString name;
    for (int n = 0; name.isEmpty() || dir.exists(name); ++n)
        name = QStringLiteral("%1-%2.eml").arg(stamp).arg(n, 3, 10, QLatin1Char('0'));
    QSaveFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QStringLiteral("To: %1\nSubject: %2\n\n%3\n").arg(to, subject, body).toUtf8());
    file.commit();
}

QStringList MailOutbox::messages() const
{
    QStringList out;
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            out.append(QString::fromUtf8(file.readAll()));
    }
    return out;
}

} // namespace ovra::server
