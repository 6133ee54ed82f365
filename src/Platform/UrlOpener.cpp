#include "UrlOpener.h"

#include "Log.h"

#include <QDesktopServices>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("UrlOpener");

} // namespace

UrlOpener::UrlOpener(QObject* parent) : UrlOpener(&QDesktopServices::openUrl, parent) {}

UrlOpener::UrlOpener(Desktop desktop, QObject* parent)
    : QObject(parent), m_desktop(std::move(desktop))
{}

bool UrlOpener::isWebLink(const QUrl& url)
{
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") &&
           !url.host().isEmpty();
}

bool UrlOpener::isMailLink(const QUrl& url)
{
    return url.isValid() && url.scheme() == u"mailto" && !url.path().isEmpty();
}

bool UrlOpener::openLink(const QUrl& url) const
{
    return open(url, isWebLink(url));
}

bool UrlOpener::openMail(const QUrl& url) const
{
    return open(url, isMailLink(url));
}

bool UrlOpener::open(const QUrl& url, bool allowed) const
{
    if (!allowed) {
        // The scheme says enough; the rest of an outside address may be personal.
        log::warning(
            kComponent,
            QStringLiteral("Not opening a link with scheme \"%1\"").arg(url.scheme().left(32)));
        return false;
    }
    return m_desktop(url);
}

} // namespace ovra
