#include "FullDiskAccessWarningViewModel.h"

#include <QDesktopServices>
#include <QUrl>

namespace ovra {

FullDiskAccessWarningViewModel::FullDiskAccessWarningViewModel(QObject* parent) : QObject(parent) {}

void FullDiskAccessWarningViewModel::setAppName(const QString& appName)
{
    if (appName == m_appName)
        return;
    m_appName = appName;
    Q_EMIT appNameChanged();
}

QString FullDiskAccessWarningViewModel::title() const
{
    return tr("File access required");
}

QString FullDiskAccessWarningViewModel::message() const
{
    return tr("OVRA needs permission to read your") + u' ' + m_appName + u' ' +
           tr("database. Check that your user account can read its folder.");
}

QString FullDiskAccessWarningViewModel::buttonText() const
{
    return tr("Open Folder");
}

void FullDiskAccessWarningViewModel::openSettings()
{
    Q_EMIT openSettingsRequested();
}

void FullDiskAccessWarningViewModel::openFullDiskAccessSettings(const QString& databaseFolder)
{
    if (!databaseFolder.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(databaseFolder));
}

} // namespace ovra
