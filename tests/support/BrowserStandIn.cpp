#include "BrowserStandIn.h"

#include <QDesktopServices>

namespace ovra::test {

BrowserStandIn::BrowserStandIn(QString scheme) : m_scheme(std::move(scheme))
{
    QDesktopServices::setUrlHandler(m_scheme, this, "open");
}

BrowserStandIn::~BrowserStandIn()
{
    QDesktopServices::unsetUrlHandler(m_scheme);
}

} // namespace ovra::test
