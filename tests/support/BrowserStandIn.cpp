#include "BrowserStandIn.h"

#include <QDesktopServices>

namespace ovra::test {

BrowserStandIn::BrowserStandIn()
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
}

BrowserStandIn::~BrowserStandIn()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

} // namespace ovra::test
