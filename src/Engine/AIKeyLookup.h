#pragma once

#include <QString>
#include <optional>

namespace ovra {

class Keychain;

/// The user's OpenAI key: the secret store first, then the configuration (environment,
/// secrets.json). Never compiled in.
class AIKeyLookup
{
public:
    static constexpr const char* kServiceName = "com.ovra.ai-service";
    static constexpr const char* kOpenAIKeyAccount = "openai-api-key";
    static constexpr const char* kConfigKey = "OPENAI_API_KEY";

    explicit AIKeyLookup(Keychain& keychain);

    /// None when neither place holds a non-empty key; never throws.
    std::optional<QString> effectiveAPIKey() const;

private:
    std::optional<QString> readKey(const QString& account) const;

    Keychain& m_keychain;
};

} // namespace ovra
