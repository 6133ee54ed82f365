#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace ovra {

class Updater;
class UrlOpener;
struct AppcastItem;

/// Whether a newer version is available, for the update banner: set when the updater finds
/// one, cleared only when the user dismisses it. Starts the updater when built.
class UpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    /// The banner's second line.
    Q_PROPERTY(QString message READ message NOTIFY availableVersionChanged)
    /// Whether the update found names the page that describes it.
    Q_PROPERTY(bool hasReleasePage READ hasReleasePage NOTIFY availableVersionChanged)
public:
    /// `browser` opens the page that describes the update found.
    UpdateManager(Updater& updater, UrlOpener& browser, QObject* parent = nullptr);

    /// The updater whose check the "Check for Updates..." command runs.
    Updater& updater() const { return m_updater; }

    bool updateAvailable() const { return m_updateAvailable; }
    /// The display version of the update found last; kept after a dismissal.
    std::optional<QString> availableVersion() const { return m_availableVersion; }
    QString message() const;
    bool hasReleasePage() const { return !m_releasePage.isEmpty(); }

    /// Hides the banner until the next update is found.
    Q_INVOKABLE void dismissUpdate();
    /// Opens the page the feed gives for the update found, where this system's package is
    /// fetched; nothing is installed here. The banner stays.
    Q_INVOKABLE void openReleasePage();

Q_SIGNALS:
    void updateAvailableChanged();
    void availableVersionChanged();

private:
    void onUpdateFound(const AppcastItem& item);
    void setUpdateAvailable(bool available);

    Updater& m_updater;
    UrlOpener& m_browser;
    bool m_updateAvailable = false;
    std::optional<QString> m_availableVersion;
    QUrl m_releasePage;
};

} // namespace ovra
