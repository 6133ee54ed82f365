#include "DebouncedSaver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace ovra {

DebouncedSaver::DebouncedSaver(std::chrono::milliseconds interval, std::function<void()> save)
    : m_save(std::move(save))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(interval);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { m_save(); });
    // The process-wide services are never destroyed: quitting is their last chance to write.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &m_timer, [this] { flush(); });
}

void DebouncedSaver::flush()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    m_save();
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
