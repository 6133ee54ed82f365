#include "PortFile.h"

#include <QFile>
#include <QSaveFile>

namespace ovra::server::PortFile {

quint16 read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const uint port = file.read(16).trimmed().toUInt(&ok);
    return ok && port <= 65535 ? quint16(port) : 0;
}

bool write(const QString& path, quint16 port)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(port) + '\n');
    return file.commit();
}

} // namespace ovra::server::PortFile
