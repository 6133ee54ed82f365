#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

namespace ovra {

/// Opens links that come from outside data (an item's address, a sender's mail link) with the
/// desktop's browser or mail program, and nothing else: a file, a script or an unknown handler
/// is never started from an item.
class UrlOpener : public QObject
{
    Q_OBJECT
public:
    /// Hands a URL to the desktop; true when it was taken.
    using Desktop = std::function<bool(const QUrl& url)>;

    /// With the desktop's own opener.
    explicit UrlOpener(QObject* parent = nullptr);
    UrlOpener(Desktop desktop, QObject* parent = nullptr);

    /// An absolute http or https address with a host.
    static bool isWebLink(const QUrl& url);
    /// A mailto address.
    static bool isMailLink(const QUrl& url);

    /// Opens an http or https link in the browser; false (and only the scheme logged) for
    /// anything else.
    Q_INVOKABLE bool openLink(const QUrl& url) const;
    /// Opens a mailto link in the mail program; false for anything else.
    Q_INVOKABLE bool openMail(const QUrl& url) const;

private:
    bool open(const QUrl& url, bool allowed) const;

    Desktop m_desktop;
};

} // namespace ovra
