#pragma once

#include <QObject>
#include <QString>

namespace ovra {

/// The warning a local-database feature shows while Ovra cannot read the other application's
/// database file; the view shows the texts and calls `openSettings()` from its button.
class FullDiskAccessWarningViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY appNameChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY appNameChanged)
    Q_PROPERTY(QString buttonText READ buttonText CONSTANT)

public:
    explicit FullDiskAccessWarningViewModel(QObject* parent = nullptr);

    /// "Messages" or "Mail": whose database is meant.
    QString appName() const { return m_appName; }
    void setAppName(const QString& appName);
    QString title() const;
    QString message() const;
    QString buttonText() const;

    /// The button: asks the screen, once per press, to open the settings.
    Q_INVOKABLE void openSettings();

    /// What screens do on that request: Linux has no privacy pane for files, so the folder
    /// whose permissions matter is opened in the file manager. Nothing happens without one.
    static void openFullDiskAccessSettings(const QString& databaseFolder);

Q_SIGNALS:
    void appNameChanged();
    void openSettingsRequested();

private:
    QString m_appName;
};

} // namespace ovra
