#include "IMAPTroubleshootingTips.h"

namespace ovra {

namespace {

QStringList tipsFor(IMAPConnectionError::Kind kind)
{
    using Kind = IMAPConnectionError::Kind;
    switch (kind) {
    case Kind::authenticationFailed:
        return {QStringLiteral("Double-check your password or app password"),
                QStringLiteral("For Gmail, Yahoo, and iCloud, you need to use an App Password "
                               "instead of your regular password"),
                QStringLiteral("Make sure 2-factor authentication is enabled if required by your "
                               "provider"),
                QStringLiteral("Check that your account isn't locked or suspended")};
    case Kind::connectionFailed:
        return {QStringLiteral("Check your internet connection"),
                QStringLiteral("Verify the IMAP server address is correct"),
                QStringLiteral("Make sure the port number is correct (usually 993 for SSL)"),
                QStringLiteral("Try a different security setting (SSL vs TLS)")};
    case Kind::certificateError:
        return {QStringLiteral("Try changing the security setting to SSL"),
                QStringLiteral("Your email provider's certificate may have expired"),
                QStringLiteral("Check if you're connected to a trusted network")};
    case Kind::unknown:
        return {QStringLiteral("Try again in a few moments"),
                QStringLiteral("Check your email provider's status page"),
                QStringLiteral("Contact support if the problem persists")};
    case Kind::timeout:
        return {QStringLiteral("Check your internet connection"),
                QStringLiteral("The email server may be temporarily unavailable"),
                QStringLiteral("Try again in a few minutes")};
    case Kind::hostNotFound:
        return {QStringLiteral("Verify the IMAP server address is correct"),
                QStringLiteral("Check your internet connection"),
                QStringLiteral("For ProtonMail, make sure Bridge is running")};
    case Kind::networkUnavailable:
        return {QStringLiteral("Check your internet connection"),
                QStringLiteral("Try connecting to a different network"),
                QStringLiteral("Disable VPN if you're using one")};
    }
    return {};
}

} // namespace

QStringList imapTroubleshootingTips(IMAPConnectionError::Kind kind, IMAPProvider provider)
{
    QStringList tips = tipsFor(kind);
    if (kind == IMAPConnectionError::Kind::hostNotFound && provider == IMAPProvider::protonmail)
        tips.append(QStringLiteral("ProtonMail requires the Bridge app to be running"));
    return tips.mid(0, 4);
}

} // namespace ovra
