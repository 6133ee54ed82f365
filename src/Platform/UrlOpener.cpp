#include "UrlOpener.h"

#include "Log.h"

#include <QDesktopServices>
#include <QProcess>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("UrlOpener");

// A platform without URL services (the offscreen one, a bare window manager) still has the
// desktop's own opener.
bool openOnDesktop(const QUrl& url)
{
    return QDesktopServices::openUrl(url) ||
           QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace

UrlOpener::UrlOpener(QObject* parent) : UrlOpener(&openOnDesktop, parent) {}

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
