#include "IMAPEmail.h"

namespace ovra {

QString IMAPEmailAddress::formatted() const
{
    if (name && !name->isEmpty())
        return *name + QStringLiteral(" <") + email + QLatin1Char('>');
    return email;
}

} // namespace ovra
