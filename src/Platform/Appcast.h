#pragma once

#include "Error.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

namespace ovra {

/// One published version in the update feed.
struct AppcastItem
{
    QString title;
    /// The version shown to people ("1.4.2"); empty when the feed gives none.
    QString displayVersion;
    /// The version compared with the running one (a build number or a dotted version).
    QString version;
    /// Where the release is described; only ever shown, never fetched or run.
    QUrl link;

    bool operator==(const AppcastItem&) const = default;
};

/// The feed could not be read.
class AppcastError : public Error
{
public:
    explicit AppcastError(const QString& message);
};

/// An RSS 2.0 update feed: each <item> names a version in the "urn:ovra:appcast" namespace,
/// <ovra:version> (compared; required) and <ovra:shortVersionString> (shown).
struct Appcast
{
    /// Namespace of the version elements.
    static inline const QString kNamespace = QStringLiteral("urn:ovra:appcast");
    /// Largest feed read, and most items kept.
    static constexpr qsizetype kMaxSize = 1024 * 1024;
    static constexpr qsizetype kMaxItems = 500;

    QList<AppcastItem> items;

    /// Items in feed order; an item without a version is skipped. Throws AppcastError when the
    /// text is not an RSS document or is too large.
    static Appcast parse(const QByteArray& xml);
};

/// Orders two version texts part by part ("1.10" > "1.9", "2.0" == "2"); numbers compare by
/// value, a number outranks text ("1.0.1" > "1.0-beta"), and a text part marks a pre-release
/// ("1.0-rc1" < "1.0"). Negative, zero or positive like a comparison function.
int compareVersions(const QString& a, const QString& b);

} // namespace ovra

Q_DECLARE_METATYPE(ovra::AppcastItem)
