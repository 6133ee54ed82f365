#pragma once

#include "AccountSourceFactory.h"

#include <QUrl>

namespace ovra {

class Clock;
class HttpClient;
class SlackAuthManager;
class SlackKeychainManager;
class UserDefaults;

/// The Slack workspaces and sources as the engine's Slack step sees them: every stored
/// workspace, named in health keys by its local id, one source per enabled one.
class SlackEngineSources : public AccountSourceFactory
{
public:
    SlackEngineSources(SlackKeychainManager& store, SlackAuthManager& auth, HttpClient& http,
                       QUrl apiBaseUrl, UserDefaults& defaults, const Clock& clock);

    QList<SourceAccount> accounts() const override;
    /// A new source with its stored cache loaded; null when the workspace is gone or off.
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override;

private:
    SlackKeychainManager& m_store;
    SlackAuthManager& m_auth;
    HttpClient& m_http;
    QUrl m_apiBaseUrl;
    UserDefaults& m_defaults;
    const Clock& m_clock;
};

} // namespace ovra
