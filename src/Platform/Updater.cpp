#include "Updater.h"

#include "Async.h"
#include "Config.h"
#include "HttpClient.h"

#include <QHostAddress>
#include <QPointer>

namespace ovra {
namespace {

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

} // namespace

Updater::Updater(HttpClient& http, std::optional<QUrl> feed, QString currentVersion,
                 QObject* parent)
    : QObject(parent), m_http(http), m_feed(std::move(feed)),
      m_currentVersion(std::move(currentVersion))
{
    m_timer.setInterval(kCheckInterval);
    connect(&m_timer, &QTimer::timeout, this, &Updater::checkForUpdates);
}

Updater::~Updater()
{
    m_alive.cancel();
}

std::optional<QUrl> Updater::configuredFeed()
{
    const std::optional<QString> text = Config::value(kFeedKey);
    if (!text)
        return std::nullopt;
    return QUrl(*text, QUrl::StrictMode);
}

std::optional<QString> Updater::start()
{
    if (m_started)
        return std::nullopt;
    if (!m_feed)
        return QStringLiteral("No update feed is configured (%1)").arg(kFeedKey);
    const bool secure =
        m_feed->scheme() == u"https" || (m_feed->scheme() == u"http" && isLoopback(*m_feed));
    if (!m_feed->isValid() || m_feed->host().isEmpty() || !secure)
        return QStringLiteral("The update feed must be an https address (%1)").arg(kFeedKey);
    m_started = true;
    Q_EMIT canCheckForUpdatesChanged();
    m_timer.start();
    checkForUpdates();
    return std::nullopt;
}

bool Updater::canCheckForUpdates() const
{
    return m_started && !m_checking;
}

void Updater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    setChecking(true);
    async::spawn(this, check(), QStringLiteral("update check"));
}

void Updater::setChecking(bool checking)
{
    if (m_checking == checking)
        return;
    m_checking = checking;
    Q_EMIT canCheckForUpdatesChanged();
}

QCoro::Task<> Updater::check()
{
    QPointer<Updater> self(this);
    HttpRequest request;
    request.url = *m_feed;
    request.headers = {{"Accept", "application/rss+xml, application/xml;q=0.9, */*;q=0.1"}};
    const HttpResult result = co_await m_http.send(request, m_alive);
    if (!self)
        co_return;
    setChecking(false);
    if (result.isTransportError()) {
        Q_EMIT aborted(QStringLiteral("The update feed could not be reached (%1)")
                           .arg(HttpClient::errorName(*result.error)));
        co_return;
    }
    if (!result.isSuccess()) {
        Q_EMIT aborted(QStringLiteral("The update feed answered HTTP %1").arg(result.status));
        co_return;
    }
    try {
        report(Appcast::parse(result.body));
    } catch (const AppcastError& error) {
        Q_EMIT aborted(QString::fromUtf8(error.what()));
    }
}

void Updater::report(const Appcast& appcast)
{
    Q_EMIT appcastLoaded(appcast.items);
    const AppcastItem* newest = nullptr;
    for (const AppcastItem& item : appcast.items) {
        if (compareVersions(item.version, m_currentVersion) > 0 &&
            (!newest || compareVersions(item.version, newest->version) > 0))
            newest = &item;
    }
    if (newest)
        Q_EMIT validUpdateFound(*newest);
    else
        Q_EMIT noUpdateFound(
            QStringLiteral("Version %1 is the newest version available").arg(m_currentVersion));
}

} // namespace ovra
