#pragma once

#include <QString>
#include <optional>

namespace ovra {

class Keychain;

/// Finds the user's OpenAI key: the secret store first, then the configuration (environment,
/// secrets.json). Nothing is compiled in and nothing here writes the key.
class AIKeychain
{
public:
    explicit AIKeychain(Keychain& keychain);

    std::optional<QString> effectiveAPIKey() const;
    bool hasAPIKey() const;

private:
    Keychain& m_keychain;
};

} // namespace ovra
