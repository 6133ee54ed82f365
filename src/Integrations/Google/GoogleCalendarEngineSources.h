#pragma once

#include "AccountSourceFactory.h"

#include <QString>

namespace ovra {

class AccountManager;
class Clock;
class GoogleKeychainManager;
class HttpClient;
class UserDefaults;

/// The Google accounts as the attention engine's Google Calendar step sees them, and a fresh
/// CalendarSource (cache loaded, own Calendar client) for one of them at each sync.
class GoogleCalendarEngineSources : public AccountSourceFactory
{
public:
    GoogleCalendarEngineSources(AccountManager& accounts, GoogleKeychainManager& keychain,
                                HttpClient& http, QString calendarBaseUrl, UserDefaults& defaults,
                                const Clock& clock);

    QList<SourceAccount> accounts() const override;
    /// Null when the account is gone.
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override;

private:
    AccountManager& m_accounts;
    GoogleKeychainManager& m_keychain;
    HttpClient& m_http;
    QString m_baseUrl;
    UserDefaults& m_defaults;
    const Clock& m_clock;
};

} // namespace ovra
