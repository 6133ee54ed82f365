#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace ovra {

class Updater;
struct AppcastItem;

/// Whether a newer version is available, for the update banner: set when the updater finds
/// one, cleared only when the user dismisses it. Starts the updater when built.
class UpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    /// The banner's second line.
    Q_PROPERTY(QString message READ message NOTIFY availableVersionChanged)
public:
    explicit UpdateManager(Updater& updater, QObject* parent = nullptr);

    /// The updater whose check the "Check for Updates..." command runs.
    Updater& updater() const { return m_updater; }

    bool updateAvailable() const { return m_updateAvailable; }
    /// The display version of the update found last; kept after a dismissal.
    std::optional<QString> availableVersion() const { return m_availableVersion; }
    QString message() const;

    /// Hides the banner until the next update is found.
    Q_INVOKABLE void dismissUpdate();
    /// Runs the updater's check, whose outcome is reported like any other; the banner stays.
    Q_INVOKABLE void restartToUpdate();

Q_SIGNALS:
    void updateAvailableChanged();
    void availableVersionChanged();

private:
    void onUpdateFound(const AppcastItem& item);
    void setUpdateAvailable(bool available);

    Updater& m_updater;
    bool m_updateAvailable = false;
    std::optional<QString> m_availableVersion;
};

} // namespace ovra
