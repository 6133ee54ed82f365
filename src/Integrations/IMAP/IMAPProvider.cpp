#include "IMAPProvider.h"

namespace ovra::imapProvider {

namespace {

struct Row
{
    IMAPProvider provider;
    const char* raw;
    const char* displayName;
    const char* icon;
    const char* host;
    QStringList domains;
};

const QList<Row>& table()
{
    static const QList<Row> rows = {
        {IMAPProvider::gmail,
         "gmail",
         "Gmail",
         "envelope.fill",
         "imap.gmail.com",
         {"gmail.com", "googlemail.com"}},
        {IMAPProvider::outlook,
         "outlook",
         "Outlook / Hotmail",
         "envelope.fill",
         "outlook.office365.com",
         {"outlook.com", "hotmail.com", "live.com", "msn.com", "hotmail.co.uk", "outlook.de"}},
        {IMAPProvider::yahoo,
         "yahoo",
         "Yahoo Mail",
         "envelope.fill",
         "imap.mail.yahoo.com",
         {"yahoo.com", "yahoo.co.uk", "yahoo.fr", "yahoo.de", "ymail.com", "rocketmail.com"}},
        {IMAPProvider::icloud,
         "icloud",
         "iCloud Mail",
         "icloud.fill",
         "imap.mail.me.com",
         {"icloud.com", "me.com", "mac.com"}},
        {IMAPProvider::protonmail,
         "protonmail",
         "ProtonMail",
         "lock.shield.fill",
         "127.0.0.1",
         {"protonmail.com", "proton.me", "pm.me", "protonmail.ch"}},
        {IMAPProvider::fastmail,
         "fastmail",
         "Fastmail",
         "bolt.fill",
         "imap.fastmail.com",
         {"fastmail.com", "fastmail.fm", "messagingengine.com"}},
        {IMAPProvider::zoho,
         "zoho",
         "Zoho Mail",
         "envelope.fill",
         "imap.zoho.com",
         {"zoho.com", "zohomail.com"}},
        {IMAPProvider::aol,
         "aol",
         "AOL Mail",
         "envelope.fill",
         "imap.aol.com",
         {"aol.com", "aim.com"}},
        {IMAPProvider::gmx,
         "gmx",
         "GMX",
         "envelope.fill",
         "imap.gmx.com",
         {"gmx.com", "gmx.net", "gmx.de", "gmx.at", "gmx.ch"}},
        {IMAPProvider::mailcom,
         "mailcom",
         "Mail.com",
         "envelope.fill",
         "imap.mail.com",
         {"mail.com", "email.com"}},
        {IMAPProvider::custom, "custom", "Other Email", "server.rack", "", {}},
    };
    return rows;
}

const Row& row(IMAPProvider provider)
{
    return table()[static_cast<int>(provider)];
}

} // namespace

QList<IMAPProvider> allCases()
{
    QList<IMAPProvider> out;
    for (const Row& r : table())
        out.append(r.provider);
    return out;
}

QString rawValue(IMAPProvider provider)
{
    return QString::fromLatin1(row(provider).raw);
}

std::optional<IMAPProvider> fromRaw(const QString& raw)
{
    for (const Row& r : table()) {
        if (raw == QLatin1String(r.raw))
            return r.provider;
    }
    return std::nullopt;
}

QString displayName(IMAPProvider provider)
{
    return QString::fromUtf8(row(provider).displayName);
}

QString iconName(IMAPProvider provider)
{
    return QString::fromLatin1(row(provider).icon);
}

QString imapHost(IMAPProvider provider)
{
    return QString::fromLatin1(row(provider).host);
}

QStringList domains(IMAPProvider provider)
{
    return row(provider).domains;
}

std::optional<AppPasswordInstructions> appPasswordInstructions(IMAPProvider provider)
{
    switch (provider) {
    case IMAPProvider::gmail:
        return AppPasswordInstructions{
            QStringLiteral("Gmail requires an App Password"),
            {QStringLiteral("Go to your Google Account security settings"),
             QStringLiteral("Enable 2-Step Verification if not already enabled"),
             QStringLiteral("Go to App Passwords (search for 'App passwords' in settings)"),
             QStringLiteral("Select 'Mail' and your device, then click Generate"),
             QStringLiteral("Copy the 16-character password and paste it below")},
            QUrl(QStringLiteral("https://myaccount.google.com/apppasswords")),
            QStringLiteral("Create App Password")};
    case IMAPProvider::yahoo:
        return AppPasswordInstructions{
            QStringLiteral("Yahoo requires an App Password"),
            {QStringLiteral("Go to your Yahoo Account security settings"),
             QStringLiteral("Enable Two-step verification if not already enabled"),
             QStringLiteral("Scroll to 'Generate app password'"),
             QStringLiteral("Select 'Other app' and enter 'OVRA'"),
             QStringLiteral("Copy the generated password and paste it below")},
            QUrl(QStringLiteral("https://login.yahoo.com/account/security")),
            QStringLiteral("Yahoo Security Settings")};
    case IMAPProvider::icloud:
        return AppPasswordInstructions{
            QStringLiteral("iCloud requires an App-Specific Password"),
            {QStringLiteral("Go to appleid.apple.com and sign in"),
             QStringLiteral("In the Sign-In and Security section, select App-Specific Passwords"),
             QStringLiteral("Click 'Generate an app-specific password'"),
             QStringLiteral("Enter 'OVRA' as the label"),
             QStringLiteral("Copy the generated password and paste it below")},
            QUrl(QStringLiteral("https://appleid.apple.com/account/manage")),
            QStringLiteral("Apple ID Settings")};
    case IMAPProvider::protonmail:
        return AppPasswordInstructions{
            QStringLiteral("ProtonMail requires the Bridge app"),
            {QStringLiteral("Download and install ProtonMail Bridge from proton.me/mail/bridge"),
             QStringLiteral("Sign in to Bridge with your ProtonMail account"),
             QStringLiteral("In Bridge, click your account to see IMAP credentials"),
             QStringLiteral("Use the password shown in Bridge (not your ProtonMail password)"),
             QStringLiteral("Bridge must be running for IMAP to work")},
            QUrl(QStringLiteral("https://proton.me/mail/bridge")),
            QStringLiteral("Download ProtonMail Bridge")};
    default:
        return std::nullopt;
    }
}

IMAPProvider detect(const QString& email)
{
    const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return IMAPProvider::custom;
    const QString domain = pieces.last().toLower();
    for (const Row& r : table()) {
        if (r.provider != IMAPProvider::custom && r.domains.contains(domain))
            return r.provider;
    }
    return IMAPProvider::custom;
}

} // namespace ovra::imapProvider
