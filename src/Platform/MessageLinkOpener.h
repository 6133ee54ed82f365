#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <functional>

namespace ovra {

/// Opens a mail item's `message:` link with the desktop's handler of that scheme (its
/// x-scheme-handler/message default), and says whether the desktop has one. Kept apart from
/// UrlOpener, whose fallback opener would hand such a link to the browser.
class MessageLinkOpener : public QObject
{
    Q_OBJECT
public:
    /// Whether the desktop names a handler of the scheme.
    using FindHandler = std::function<bool()>;
    /// Starts the handler with the link; true when it started.
    using Launch = std::function<bool(const QUrl& url)>;

    static inline const QString kScheme = QStringLiteral("message");

    /// With the desktop's own look-up and launch.
    explicit MessageLinkOpener(QObject* parent = nullptr);
    MessageLinkOpener(FindHandler findHandler, Launch launch, QObject* parent = nullptr);

    /// A `message:` link that names a message.
    static bool isMessageLink(const QUrl& url);

    /// False until a look-up found a handler.
    bool hasHandler() const { return m_hasHandler; }
    /// Looks the handler up again off the GUI thread (the user may have installed one).
    void refresh();
    QCoro::Task<> refreshAndWait();
    /// Hands a `message:` link to the handler off the GUI thread; false, and nothing started,
    /// for any other link. launchFailed() follows when the handler did not start.
    bool open(const QUrl& url);

Q_SIGNALS:
    void hasHandlerChanged();
    void launchFailed(const QUrl& url);

private:
    QCoro::Task<> launchInBackground(QUrl url);

    FindHandler m_findHandler;
    Launch m_launch;
    bool m_hasHandler = false;
};

} // namespace ovra
