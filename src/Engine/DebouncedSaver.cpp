#include "DebouncedSaver.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace ovra {

DebouncedSaver::DebouncedSaver(std::chrono::milliseconds interval, std::function<void()> save)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(save));
}

void DebouncedSaver::schedule()
{
    m_timer.start();
}

QString DebouncedSaver::writeAtomically(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace ovra
