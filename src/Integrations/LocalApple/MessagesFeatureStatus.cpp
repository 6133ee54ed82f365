#include "MessagesFeatureStatus.h"

namespace ovra {

QString MessagesFeatureStatus::displayText() const
{
    switch (kind()) {
    case Kind::error:
        return QStringLiteral("Error: ") + message();
    case Kind::disabled:
        return QStringLiteral("Messages on this computer is turned off");
    case Kind::pendingConsent:
        return QStringLiteral("Requires your consent to read local messages");
    case Kind::noAccess:
        // The other platform's privacy settings have no counterpart here: the file is the user's.
        return QStringLiteral("Cannot access Messages database. Check its location in Settings "
                              "and that your user account can read it.");
    case Kind::schemaChanged:
        return QStringLiteral("Messages database format has changed. Feature disabled for safety.");
    case Kind::ready:
        return QStringLiteral("Connected to local Messages");
    case Kind::syncing:
        return QStringLiteral("Indexing messages...");
    }
    return {};
}

} // namespace ovra
