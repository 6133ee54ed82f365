#include "OAuthStateStore.h"

#include "Clock.h"
#include "Crypto.h"

#include <openssl/crypto.h>

namespace ovra::server {

bool sameSecret(const QByteArray& a, const QByteArray& b)
{
    return !a.isEmpty() && a.size() == b.size() &&
           CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QString randomToken(int bytes)
{
    return QString::fromLatin1(Crypto::randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding |
                                                                   QByteArray::OmitTrailingEquals));
}

OAuthStateStore::OAuthStateStore(const Clock& clock) : m_clock(clock) {}

void OAuthStateStore::dropExpired()
{
    const QDateTime now = m_clock.now();
    m_pending.removeIf([&](const auto& item) { return item.value().expiresAt <= now; });
}

QPair<qsizetype, QString> OAuthStateStore::holdings(const QString& userId) const
{
    qsizetype count = 0;
    QString oldest;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->userId != userId)
            continue;
        if (count++ == 0 || it->expiresAt < m_pending.value(oldest).expiresAt)
            oldest = it.key();
    }
    return {count, oldest};
}

QString OAuthStateStore::create(PendingAuthorization pending)
{
    dropExpired();
    const auto [count, oldest] = holdings(pending.userId);
    // A user's own earlier links make room for their new one; nobody else's do.
    if (count >= kMaxPerUser)
        m_pending.remove(oldest);
    pending.expiresAt = m_clock.now().addSecs(kLifetimeSeconds);
    const QString state = randomToken();
    m_pending.insert(state, std::move(pending));
    return state;
}

std::optional<PendingAuthorization> OAuthStateStore::open(const QString& state,
                                                          const QString& provider)
{
    dropExpired();
    const auto it = m_pending.find(state);
    if (it == m_pending.end() || it->provider != provider || !it->browser.isEmpty())
        return std::nullopt;
    it->browser = randomToken().toLatin1();
    return *it;
}

std::optional<PendingAuthorization>
OAuthStateStore::take(const QString& state, const QString& provider, const QByteArray& browser)
{
    dropExpired();
    const auto it = m_pending.find(state);
    if (it == m_pending.end() || it->provider != provider || !sameSecret(it->browser, browser))
        return std::nullopt;
    PendingAuthorization pending = *it;
    m_pending.erase(it);
    return pending;
}

} // namespace ovra::server
