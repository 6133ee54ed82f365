#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// Transport security of an IMAP connection: `ssl` is TLS from the first byte, `tls` is a plain
/// connection upgraded with STARTTLS before anything else is sent, `none` is plain text.
enum class IMAPSecurity
{
    ssl,
    tls,
    none,
};

QString rawValue(IMAPSecurity security);
std::optional<IMAPSecurity> imapSecurityFromRaw(const QString& raw);
QList<IMAPSecurity> allIMAPSecurities();

} // namespace ovra
