#include "CallbackRouter.h"

#include "Log.h"

#include <QMetaObject>
#include <optional>
#include <utility>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppDelegate");

struct Parts
{
    QString scheme;
    /// Empty when the URL has no authority ("ovra:slack").
    std::optional<QString> host;
};

// The scheme and host as written: QUrl lower-cases both, but callbacks are matched exactly.
Parts rawParts(const QString& text)
{
    Parts parts;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return parts;
    parts.scheme = text.left(colon);
    const QStringView rest = QStringView(text).mid(colon + 1);
    if (!rest.startsWith(u"//"))
        return parts;
    QStringView authority = rest.mid(2);
    for (qsizetype i = 0; i < authority.size(); ++i) {
        if (authority[i] == u'/' || authority[i] == u'?' || authority[i] == u'#') {
            authority = authority.left(i);
            break;
        }
    }
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);
    const qsizetype port = authority.lastIndexOf(QLatin1Char(':'));
    if (port >= 0 && !authority.endsWith(QLatin1Char(']')))
        authority = authority.left(port);
    if (!authority.isEmpty())
        parts.host = authority.toString();
    return parts;
}

} // namespace

void CallbackRouter::registerHandler(const QString& host, Handler handler)
{
    m_handlers.insert(host, std::move(handler));
}

void CallbackRouter::start()
{
    if (m_started)
        return;
    m_started = true;
    const QStringList held = std::exchange(m_held, {});
    for (const QString& text : held)
        route(text);
}

void CallbackRouter::open(const QString& text)
{
    if (!m_started) {
        m_held.append(text);
        return;
    }
    route(text);
}

void CallbackRouter::route(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return;
    const Parts parts = rawParts(text);
    // Scheme and host only: the query can carry an access token or a session key.
    const QString shown = parts.scheme + QLatin1Char(':') +
                          (parts.host ? QStringLiteral("//") + *parts.host : QString());
    log::info(kComponent, QStringLiteral("Received URL: ") + shown);
    Q_EMIT activationRequested();
    if (parts.scheme != kScheme)
        return;
    const auto handler = parts.host ? m_handlers.constFind(*parts.host) : m_handlers.constEnd();
    if (handler == m_handlers.constEnd()) {
        log::info(kComponent, QStringLiteral("Unknown callback host: ") +
                                  parts.host.value_or(QStringLiteral("nil")));
        return;
    }
    QMetaObject::invokeMethod(
        this, [handler = *handler, url] { handler(url); }, Qt::QueuedConnection);
}

} // namespace ovra
