#include "SignInPage.h"

#include "Log.h"
#include "NotificationCenter.h"
#include "UrlOpener.h"

namespace ovra::signInPage {

bool open(const std::function<bool(const QUrl&)>& browser, NotificationCenter& center,
          const QUrl& url)
{
    if (browser(url))
        return true;
    if (!UrlOpener::isWebLink(url))
        return false;
    // The page's query carries the connect's state: only that a link is offered is logged.
    log::info(QStringLiteral("SignInPage"),
              QStringLiteral("No browser took the sign-in page; offering its link to copy"));
    center.post(kNotOpened, url);
    return true;
}

} // namespace ovra::signInPage
