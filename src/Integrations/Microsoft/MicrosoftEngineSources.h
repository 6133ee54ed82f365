#pragma once

#include "AccountSourceFactory.h"

#include <QUrl>

namespace ovra {

class Clock;
class HttpClient;
class MicrosoftAuthManager;
class UserDefaults;

/// The Microsoft accounts and sources as the engine's Microsoft step sees them: one source per
/// connection in the manager's order, named in health keys by its Microsoft user id.
class MicrosoftEngineSources : public AccountSourceFactory
{
public:
    MicrosoftEngineSources(MicrosoftAuthManager& auth, HttpClient& http, UserDefaults& defaults,
                           const Clock& clock, QUrl graphBaseUrl);

    QCoro::Task<> ready() override;
    QList<SourceAccount> accounts() const override;
    /// A new source with its stored cache loaded; null when the account is gone.
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override;

private:
    MicrosoftAuthManager& m_auth;
    HttpClient& m_http;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    QUrl m_graphBaseUrl;
};

} // namespace ovra
