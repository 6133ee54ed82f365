#include "MessageLinkOpener.h"

#include "Async.h"
#include "Log.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <gio/gio.h>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("MessageLinkOpener");

// The freedesktop look-up: mimeapps.list defaults in the XDG order, then the installed
// applications that declare x-scheme-handler/message.
bool desktopHasHandler()
{
    GAppInfo* app = g_app_info_get_default_for_uri_scheme("message");
    if (!app)
        return false;
    g_object_unref(app);
    return true;
}

bool launchDesktopHandler(const QUrl& url)
{
    GError* error = nullptr;
    const bool started = g_app_info_launch_default_for_uri(
        url.toString(QUrl::FullyEncoded).toUtf8().constData(), nullptr, &error);
    if (error) {
        // The link names a message of the user's: only the reason is logged.
        log::warning(kComponent, QStringLiteral("Mail program did not start: ") +
                                     QString::fromUtf8(error->message));
        g_error_free(error);
    }
    return started;
}

} // namespace

MessageLinkOpener::MessageLinkOpener(QObject* parent)
    : MessageLinkOpener(&desktopHasHandler, &launchDesktopHandler, parent)
{}

MessageLinkOpener::MessageLinkOpener(FindHandler findHandler, Launch launch, QObject* parent)
    : QObject(parent), m_findHandler(std::move(findHandler)), m_launch(std::move(launch))
{}

bool MessageLinkOpener::isMessageLink(const QUrl& url)
{
    return url.isValid() && url.scheme() == kScheme && url.host().isEmpty() &&
           !url.path().isEmpty();
}

void MessageLinkOpener::refresh()
{
    async::spawn(this, refreshAndWait(), QStringLiteral("find the mail program"));
}

QCoro::Task<> MessageLinkOpener::refreshAndWait()
{
    QPointer<MessageLinkOpener> self(this);
    // Reading the desktop's application entries can take a while on a cold cache.
    const bool found = co_await QtConcurrent::run(m_findHandler);
    if (!self || found == m_hasHandler)
        co_return;
    m_hasHandler = found;
    Q_EMIT hasHandlerChanged();
}

bool MessageLinkOpener::open(const QUrl& url)
{
    if (!isMessageLink(url)) {
        log::warning(
            kComponent,
            QStringLiteral("Not opening a link with scheme \"%1\"").arg(url.scheme().left(32)));
        return false;
    }
    async::spawn(this, launchInBackground(url), QStringLiteral("open in the mail program"));
    return true;
}

QCoro::Task<> MessageLinkOpener::launchInBackground(QUrl url)
{
    QPointer<MessageLinkOpener> self(this);
    const bool started = co_await QtConcurrent::run(m_launch, url);
    if (self && !started)
        Q_EMIT launchFailed(url);
}

} // namespace ovra
