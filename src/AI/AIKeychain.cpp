#include "AIKeychain.h"

#include "AIKeyLookup.h"

namespace ovra {

AIKeychain::AIKeychain(Keychain& keychain) : m_keychain(keychain) {}

// The engine's lookup already reads the same item in the same order; one rule for both.
std::optional<QString> AIKeychain::effectiveAPIKey() const
{
    return AIKeyLookup(m_keychain).effectiveAPIKey();
}

bool AIKeychain::hasAPIKey() const
{
    const auto key = effectiveAPIKey();
    return key && !key->isEmpty();
}

} // namespace ovra
