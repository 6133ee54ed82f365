#include "FakeBrowser.h"

#include "Await.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>

namespace ovra::test {

namespace {
constexpr int kMaxRedirects = 10;

struct Page
{
    int status = 0;
    QUrl location;
};

QCoro::Task<Page> load(QNetworkAccessManager& network, QUrl url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(10000);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network.get(request), [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();
    Page page;
    page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location");
    if (!location.isEmpty())
        page.location = url.resolved(QUrl::fromEncoded(location));
    co_return page;
}
} // namespace

QUrl FakeBrowser::open(const QUrl& start, const Stop& stopBefore)
{
    QUrl url = start;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        if (url.scheme() != "http" || (stopBefore && stopBefore(url)))
            return url;
        m_visited.append(url);
        const Page page = await(load(m_network, url));
        m_lastStatus = page.status;
        if (page.status < 300 || page.status >= 400 || page.location.isEmpty())
            return url;
        url = page.location;
    }
    return url;
}

} // namespace ovra::test
