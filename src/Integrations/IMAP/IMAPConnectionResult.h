#pragma once

#include "IMAPConnectionError.h"

#include <QSslCertificate>
#include <QStringList>
#include <optional>

namespace ovra {

/// Outcome of a connection test; every failure is reported here, never thrown.
struct IMAPConnectionResult
{
    bool success = false;
    std::optional<QString> serverInfo;
    QStringList capabilities;
    std::optional<IMAPConnectionError> error;
    std::optional<int> mailboxCount;
    /// The caller gave up before the test ended; then there is no error to show.
    bool cancelled = false;
    /// The certificate a server on this machine presented when it failed the check; the
    /// user may choose to trust it (IMAPTrustedCertificates). Null otherwise.
    QSslCertificate untrustedCertificate = QSslCertificate();
};

} // namespace ovra
