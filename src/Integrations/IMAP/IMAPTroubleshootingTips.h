#pragma once

#include "IMAPConnectionError.h"
#include "IMAPProvider.h"

#include <QStringList>

namespace ovra {

/// The tips the wizard's failure screen shows for a failed connection test: at most four, by
/// error case, with a Bridge reminder for ProtonMail when the server was not found.
QStringList imapTroubleshootingTips(IMAPConnectionError::Kind kind, IMAPProvider provider);

} // namespace ovra
