#include "SecretFile.h"

#include "PasswordHasher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ovra::server::SecretFile {

QByteArray loadOrCreate(const QString& path)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray secret = existing.readAll().trimmed();
        if (secret.size() >= 32)
            return secret;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray secret = PasswordHasher::randomBytes(48).toBase64();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(secret + '\n');
    return file.commit() ? secret : QByteArray();
}

} // namespace ovra::server::SecretFile
