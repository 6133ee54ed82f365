#pragma once

#include <QString>

namespace ovra {

/// Where the Google sign-in stands: disconnected, connecting, connected (with the account's
/// address) or failed (with the error's text).
struct GoogleConnectionState
{
    enum class Kind
    {
        disconnected,
        connecting,
        connected,
        error,
    };

    Kind kind = Kind::disconnected;
    /// The address when connected, the message on error; empty otherwise.
    QString text;

    static GoogleConnectionState disconnected() { return {Kind::disconnected, {}}; }
    static GoogleConnectionState connecting() { return {Kind::connecting, {}}; }
    static GoogleConnectionState connected(const QString& email)
    {
        return {Kind::connected, email};
    }
    static GoogleConnectionState error(const QString& message) { return {Kind::error, message}; }

    friend bool operator==(const GoogleConnectionState&, const GoogleConnectionState&) = default;
};

} // namespace ovra
