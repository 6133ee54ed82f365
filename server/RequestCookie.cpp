#include "RequestCookie.h"

#include <QList>

namespace ovra::server {

QByteArray requestCookie(const QByteArray& header, const QByteArray& name)
{
    for (const QByteArray& part : header.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith(name + '='))
            return item.mid(name.size() + 1);
    }
    return {};
}

} // namespace ovra::server
