#include "AppleMailFeatureStatus.h"

namespace ovra {

QString AppleMailFeatureStatus::displayText() const
{
    switch (kind()) {
    case Kind::error:
        return QStringLiteral("Error: ") + message();
    case Kind::disabled:
        return QStringLiteral("Mail on this computer is turned off");
    case Kind::pendingConsent:
        return QStringLiteral("Requires your consent to read local mail");
    case Kind::noAccess:
        // The other platform's privacy settings have no counterpart here: the file is the user's.
        return QStringLiteral("Cannot access Mail database. Check its location in Settings and "
                              "that your user account can read it.");
    case Kind::schemaChanged:
        return QStringLiteral("Mail database format has changed. Feature disabled for safety.");
    case Kind::ready:
        return QStringLiteral("Connected to the mail on this computer");
    case Kind::syncing:
        return QStringLiteral("Checking mail...");
    }
    return {};
}

} // namespace ovra
