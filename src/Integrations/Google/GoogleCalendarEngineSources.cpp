#include "GoogleCalendarEngineSources.h"

#include "AccountManager.h"
#include "CalendarSource.h"
#include "Json.h"

namespace ovra {

GoogleCalendarEngineSources::GoogleCalendarEngineSources(AccountManager& accounts,
                                                         GoogleKeychainManager& keychain,
                                                         HttpClient& http, QString calendarBaseUrl,
                                                         UserDefaults& defaults, const Clock& clock)
    : m_accounts(accounts), m_keychain(keychain), m_http(http),
      m_baseUrl(std::move(calendarBaseUrl)), m_defaults(defaults), m_clock(clock)
{}

QList<SourceAccount> GoogleCalendarEngineSources::accounts() const
{
    QList<SourceAccount> list;
    for (const GoogleAccount& account : m_accounts.googleAccounts()) {
        SourceAccount entry;
        entry.id = json::uuidString(account.id);
        entry.name = account.displayName;
        entry.email = account.email;
        entry.isEnabled = account.isEnabled;
        entry.status = rawValue(account.status);
        entry.lastSyncAt = account.lastSyncAt;
        list.append(entry);
    }
    return list;
}

std::shared_ptr<SignalSourceProtocol>
GoogleCalendarEngineSources::makeSource(const SourceAccount& account)
{
    const std::optional<QUuid> id = json::parseUuid(account.id);
    if (!id)
        return nullptr;
    const std::optional<GoogleAccount> stored = m_accounts.account(*id);
    if (!stored)
        return nullptr;
    auto source = std::make_shared<CalendarSource>(
        *stored, CalendarAPIClient(stored->id, m_keychain, m_http, m_baseUrl, m_clock), m_accounts,
        m_defaults, m_clock);
    source->loadCache();
    return source;
}

} // namespace ovra
