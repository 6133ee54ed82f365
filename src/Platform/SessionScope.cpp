#include "SessionScope.h"

#include "Error.h"

#include <utility>

namespace ovra {

SessionScope::SessionScope(QString userId) : m_userId(std::move(userId)) {}

void SessionScope::ensureActive() const
{
    if (!isActive())
        throw Error(ErrorKind::Cancelled, QStringLiteral("The session ended"));
}

} // namespace ovra
