#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace ovra {

/// Help for providers whose IMAP access needs a separate password or a companion app.
struct AppPasswordInstructions
{
    QString title;
    QStringList steps;
    std::optional<QUrl> helpURL;
    QString helpLinkText;
};

/// The mail providers the connection wizard knows; `custom` is any other server.
enum class IMAPProvider
{
    gmail,
    outlook,
    yahoo,
    icloud,
    protonmail,
    fastmail,
    zoho,
    aol,
    gmx,
    mailcom,
    custom,
};

/// Provider table lookups.
namespace imapProvider {

/// The eleven providers in detection order.
QList<IMAPProvider> allCases();
QString rawValue(IMAPProvider provider);
std::optional<IMAPProvider> fromRaw(const QString& raw);
QString displayName(IMAPProvider provider);
/// Name of the symbol shown for the provider ("envelope.fill", "server.rack", ...).
QString iconName(IMAPProvider provider);
/// Default IMAP server; empty for `custom`.
QString imapHost(IMAPProvider provider);
/// Lower-case mail domains that identify the provider; empty for `custom`.
QStringList domains(IMAPProvider provider);
std::optional<AppPasswordInstructions> appPasswordInstructions(IMAPProvider provider);
/// The provider of the text after the last "@" (or the whole text), else `custom`.
IMAPProvider detect(const QString& email);

} // namespace imapProvider
} // namespace ovra
