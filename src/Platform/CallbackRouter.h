#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace ovra {

/// Routes "ovra://<host>?…" callback URLs of browser sign-in flows to the handler registered for
/// the host. URLs that arrive before start() are kept and routed, in order, once it runs.
/// GUI thread only.
class CallbackRouter : public QObject
{
    Q_OBJECT
public:
    /// Receives the whole callback URL, query included.
    using Handler = std::function<void(const QUrl& url)>;

    static inline const QString kScheme = QStringLiteral("ovra");

    using QObject::QObject;

    /// Replaces the handler of `host` (compared exactly, case included).
    void registerHandler(const QString& host, Handler handler);
    bool hasHandler(const QString& host) const { return m_handlers.contains(host); }

    /// Routes the URLs held so far, then every later one as it arrives.
    void start();
    bool isStarted() const { return m_started; }

    /// One URL as the desktop or a second launch passed it, unparsed. Text that is not a URL is
    /// ignored. Any URL asks for the window; only scheme "ovra" with a registered host reaches a
    /// handler, on a later turn of the event loop.
    void open(const QString& text);

Q_SIGNALS:
    /// The app should come to the front (it creates no window).
    void activationRequested();

private:
    void route(const QString& text);

    QHash<QString, Handler> m_handlers;
    QStringList m_held;
    bool m_started = false;
};

} // namespace ovra
