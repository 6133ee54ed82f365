#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>
#include <functional>

namespace ovra::test {

/// The user's browser in OAuth tests: opens an address, follows redirects one at a time with
/// its own cookies, and stops at the first address that is not http (the app's ovra:// callback),
/// at a page that is no redirect, or before an address `stopBefore` picks.
class FakeBrowser
{
public:
    using Stop = std::function<bool(const QUrl&)>;

    /// The address it stopped at: ovra://... when the flow went back to the app.
    QUrl open(const QUrl& url, const Stop& stopBefore = {});
    /// Status of the last page loaded (0 when none answered).
    int lastStatus() const { return m_lastStatus; }
    /// Every address loaded, in order.
    const QList<QUrl>& visited() const { return m_visited; }

private:
    QNetworkAccessManager m_network;
    QList<QUrl> m_visited;
    int m_lastStatus = 0;
};

} // namespace ovra::test
