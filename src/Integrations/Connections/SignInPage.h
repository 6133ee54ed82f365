#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace ovra {

class NotificationCenter;

/// The sign-in page of a browser connect, opened in the user's browser. When no browser takes
/// it the connect goes on waiting: the page is announced for the screen that started the
/// connect, which shows the link to open by hand.
namespace signInPage {

/// Posted with the page's URL when no browser took it.
inline const QString kNotOpened = QStringLiteral("signInPageNotOpened");

/// Opens `url` with `browser`. A web page no browser took is posted as kNotOpened on `center`
/// and counts as opened; anything else `browser` refused is not.
bool open(const std::function<bool(const QUrl&)>& browser, NotificationCenter& center,
          const QUrl& url);

} // namespace signInPage
} // namespace ovra
