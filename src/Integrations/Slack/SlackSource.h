#pragma once

#include "CachedAccountSource.h"
#include "SlackMentionItem.h"
#include "SlackWorkspace.h"

#include <QUrl>

namespace ovra {

class HttpClient;
class SlackAuthManager;
class SlackKeychainManager;

/// The recent mentions and direct messages of one connected Slack workspace as signals, cached
/// by its team id as every account source is. A token Slack refused is not sent again: the
/// workspace answers from its cache until the user reconnects.
class SlackSource : public CachedAccountSource
{
public:
    static constexpr int kMentionLimit = 20;
    static constexpr int kHoursBack = 48;
    static constexpr int kSnippetLength = 150;

    SlackSource(SlackWorkspace workspace, SlackKeychainManager& store, SlackAuthManager& auth,
                HttpClient& http, QUrl apiBaseUrl, UserDefaults& defaults, const Clock& clock);

    SignalSource sourceType() const override { return SignalSource::slack; }
    bool isConnected() const override;
    Signal makeSignal(const SlackMentionItem& item) const;

protected:
    QString notConnectedText() const override;
    QCoro::Task<Fetched> fetchFromService(CancelToken cancel) override;
    Failure describeFailure(const std::exception_ptr& error) override;
    void afterSync() override;

private:
    SlackWorkspace m_workspace;
    SlackKeychainManager& m_store;
    SlackAuthManager& m_auth;
    HttpClient& m_http;
    QUrl m_apiBaseUrl;
    /// The status the workspace had, and the token sent, when the fetch in flight began.
    SlackWorkspace::WorkspaceStatus m_statusAtFetch = SlackWorkspace::WorkspaceStatus::ok;
    QString m_tokenAtFetch;
};

} // namespace ovra
