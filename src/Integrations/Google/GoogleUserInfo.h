#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace ovra {

/// The profile of the single signed-in Google user kept next to its tokens.
struct GoogleUserInfo
{
    QString id;
    QString email;
    std::optional<QString> name;
    std::optional<QString> picture;

    /// Throws DecodeError.
    static GoogleUserInfo fromJson(const QByteArray& json);

    friend bool operator==(const GoogleUserInfo&, const GoogleUserInfo&) = default;
};

} // namespace ovra
