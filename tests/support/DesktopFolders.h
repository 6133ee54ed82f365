#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace ovra::test {

/// A private set of freedesktop folders (applications, mimeapps.list) for GIO's look-ups.
/// GIO reads the folders once per process: use() must come before the first look-up.
class DesktopFolders
{
public:
    bool isValid() const { return m_home.isValid(); }
    QString filePath(const QString& name) const { return m_home.filePath(name); }

    /// Writes `text` at `name` under the folders, making its parent folders.
    bool write(const QString& name, const QByteArray& text) const
    {
        const QString path = filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    /// An application entry `<id>.desktop` that declares `mimeType` and runs `exec`.
    bool addApplication(const QString& id, const QByteArray& mimeType, const QByteArray& exec) const
    {
        return write(QStringLiteral("data/applications/%1.desktop").arg(id),
                     "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() +
                         "\nMimeType=" + mimeType + ";\nExec=" + exec + "\n");
    }

    /// The user's choice of application for `mimeType`.
    bool setDefault(const QByteArray& mimeType, const QString& id) const
    {
        return write(QStringLiteral("config/mimeapps.list"),
                     "[Default Applications]\n" + mimeType + "=" + id.toUtf8() + ".desktop\n");
    }

    void use() const
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(filePath(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(filePath(QStringLiteral("none"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(filePath(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(filePath(QStringLiteral("none"))));
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

private:
    QTemporaryDir m_home;
};

} // namespace ovra::test
