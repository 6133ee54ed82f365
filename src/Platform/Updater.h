#pragma once

#include "Appcast.h"
#include "CancelToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <optional>

namespace ovra {

class HttpClient;

/// Looks for newer versions in the update feed and reports what it found. It only tells:
/// installing is the package manager's business, and nothing is ever downloaded or run.
class Updater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    /// Config key of the feed's address.
    static inline const QString kFeedKey = QStringLiteral("OVRA_APPCAST_URL");
    /// How often a started updater looks again by itself.
    static constexpr std::chrono::hours kCheckInterval{24};

    /// Reads `feed` and compares its versions with `currentVersion`.
    Updater(HttpClient& http, std::optional<QUrl> feed, QString currentVersion,
            QObject* parent = nullptr);
    ~Updater() override;

    /// The feed set under kFeedKey (environment, then secrets.json).
    static std::optional<QUrl> configuredFeed();

    /// Checks now and then every kCheckInterval. Returns why it cannot start: no feed, or a
    /// feed that is not https (plain http is allowed on the loopback address only).
    std::optional<QString> start();

    /// Started and no check running.
    bool canCheckForUpdates() const;
    /// Starts a check unless one is running; its outcome comes as the signals below.
    Q_INVOKABLE void checkForUpdates();

Q_SIGNALS:
    /// The feed was read; its items in feed order.
    void appcastLoaded(const QList<ovra::AppcastItem>& items);
    /// The newest item that is newer than the running version.
    void validUpdateFound(const ovra::AppcastItem& item);
    void noUpdateFound(const QString& reason);
    /// The check failed: the feed could not be fetched or read.
    void aborted(const QString& error);
    void canCheckForUpdatesChanged();

private:
    QCoro::Task<> check();
    void setChecking(bool checking);
    void report(const Appcast& appcast);

    HttpClient& m_http;
    std::optional<QUrl> m_feed;
    QString m_currentVersion;
    bool m_started = false;
    bool m_checking = false;
    CancelToken m_alive;
    QTimer m_timer;
};

} // namespace ovra
