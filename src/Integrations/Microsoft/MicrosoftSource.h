#pragma once

#include "CachedAccountSource.h"
#include "MicrosoftAccount.h"

#include <QUrl>

namespace ovra {

class Clock;
class HttpClient;
class MicrosoftAuthManager;
class UserDefaults;

/// The Outlook mail and events and Teams chats of one connected Microsoft account as signals,
/// cached as every account source is; a token Graph refused marks the account for
/// re-authorisation.
class MicrosoftSource : public CachedAccountSource
{
public:
    MicrosoftSource(MicrosoftAccount account, MicrosoftAuthManager& auth, HttpClient& http,
                    UserDefaults& defaults, const Clock& clock, QUrl graphBaseUrl);

    SignalSource sourceType() const override { return SignalSource::outlook; }
    const MicrosoftAccount& account() const { return m_account; }

protected:
    QCoro::Task<Fetched> fetchFromService(CancelToken cancel) override;

private:
    MicrosoftAccount m_account;
    MicrosoftAuthManager& m_auth;
    HttpClient& m_http;
    QUrl m_graphBaseUrl;
};

} // namespace ovra
