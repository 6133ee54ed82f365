#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// What the browser's redirect to the loopback listener carried.
struct OAuthCallbackResult
{
    /// May be empty.
    QString code;
    std::optional<QString> state;

    friend bool operator==(const OAuthCallbackResult&, const OAuthCallbackResult&) = default;
};

} // namespace ovra
