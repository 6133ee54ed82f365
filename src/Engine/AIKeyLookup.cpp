#include "AIKeyLookup.h"

#include "Config.h"
#include "Keychain.h"

#include <QStringDecoder>

namespace ovra {

AIKeyLookup::AIKeyLookup(Keychain& keychain) : m_keychain(keychain) {}

std::optional<QString> AIKeyLookup::effectiveAPIKey() const
{
    if (auto key = readKey(QString::fromLatin1(kOpenAIKeyAccount)); key && !key->isEmpty())
        return key;
    return Config::value(QString::fromLatin1(kConfigKey));
}

// Only reads: an unreachable store or bytes that are not UTF-8 count as no key.
std::optional<QString> AIKeyLookup::readKey(const QString& account) const
{
    std::optional<QByteArray> data;
    try {
        data = m_keychain.load(QString::fromLatin1(kServiceName), account);
    } catch (const KeychainError&) {
        return std::nullopt;
    }
    if (!data)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace ovra
