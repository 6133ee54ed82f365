#include "SlackSource.h"

#include "APIError.h"
#include "Json.h"
#include "Log.h"
#include "SlackAPIClient.h"
#include "SlackAuthManager.h"
#include "SlackKeychainManager.h"
#include "Text.h"

#include <QRegularExpression>

namespace ovra {
namespace {

using Status = SlackWorkspace::WorkspaceStatus;

QString title(const SlackMentionItem& item)
{
    switch (item.mentionType) {
    case SlackMentionType::directMention:
        return item.channelName
                   ? item.authorName + QStringLiteral(" mentioned you in #") + *item.channelName
                   : item.authorName + QStringLiteral(" mentioned you");
    case SlackMentionType::dmMessage:
        return QStringLiteral("DM from ") + item.authorName;
    case SlackMentionType::groupDM:
        return QStringLiteral("Group DM: ") + item.authorName;
    case SlackMentionType::channelMention:
        return item.channelName ? QStringLiteral("@channel in #") + *item.channelName
                                : QStringLiteral("@channel mention");
    }
    Q_UNREACHABLE();
}

QString snippet(const QString& text)
{
    static const QRegularExpression userMention(QStringLiteral("<@[A-Z0-9]+>"));
    QString cleaned = text;
    cleaned.replace(userMention, QStringLiteral("@user"));
    if (text::graphemeCount(cleaned) <= SlackSource::kSnippetLength)
        return cleaned;
    return text::graphemePrefix(cleaned, SlackSource::kSnippetLength - 3) + QStringLiteral("...");
}

} // namespace

SlackSource::SlackSource(SlackWorkspace workspace, SlackKeychainManager& store,
                         SlackAuthManager& auth, HttpClient& http, QUrl apiBaseUrl,
                         UserDefaults& defaults, const Clock& clock)
    : CachedAccountSource(defaults, clock, SlackWorkspace::signalCacheKey(workspace.teamId),
                          QStringLiteral("SlackSource:") + redact::text(workspace.teamName),
                          auth.session()),
      m_workspace(std::move(workspace)), m_store(store), m_auth(auth), m_http(http),
      m_apiBaseUrl(std::move(apiBaseUrl))
{}

bool SlackSource::isConnected() const
{
    const std::optional<SlackWorkspace> stored = m_store.workspace(m_workspace.id);
    return stored && stored->isEnabled;
}

QString SlackSource::notConnectedText() const
{
    return QStringLiteral("Workspace not found");
}

QCoro::Task<CachedAccountSource::Fetched> SlackSource::fetchFromService(CancelToken cancel)
{
    const std::optional<SlackWorkspace> fresh = m_store.workspace(m_workspace.id);
    if (!fresh)
        throw SignalSourceError::notConnected();
    m_statusAtFetch = fresh->status;
    m_tokenAtFetch.clear();
    SlackAPIClient client(m_http, m_apiBaseUrl, *fresh, m_store, clock(), std::move(cancel));
    m_tokenAtFetch = client.accessToken();
    // Slack refused this token: it is not sent again until the user reconnects.
    if (m_auth.isRefused(*fresh, m_tokenAtFetch))
        throw APIError::unauthorized();
    log::info(component(), QStringLiteral("Fetching mentions and DMs..."));
    const QList<SlackMentionItem> items = co_await client.fetchMentions(kMentionLimit, kHoursBack);
    Fetched fetched;
    for (const SlackMentionItem& item : items)
        fetched.signalList.append(makeSignal(item));
    fetched.summary = QStringLiteral("Fetched %1 mentions/DMs, cache updated").arg(items.size());
    co_return fetched;
}

CachedAccountSource::Failure SlackSource::describeFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        if (e.errorCase() == APIError::Case::unauthorized) {
            // The token this fetch sent: a reconnect meanwhile stored another, which is good.
            m_auth.markRefused(m_workspace.id, m_tokenAtFetch);
            Failure failure = Failure::unauthorized();
            failure.logLine = QStringLiteral("Got 401 Unauthorized - marking needsReauth");
            return failure;
        }
        // The token is good; the cache stays until Slack answers again.
        if (e.errorCase() == APIError::Case::rateLimited)
            return Failure::rateLimited();
        Failure failure = Failure::api(e.errorDescription());
        failure.logLine = QStringLiteral("API error (not auth): ") + e.errorDescription();
        failure.staleLine = QStringLiteral("Network error, returning stale cache");
        return failure;
    } catch (const std::exception& e) {
        return Failure::other(QString::fromUtf8(e.what()));
    }
}

void SlackSource::afterSync()
{
    if (m_statusAtFetch != Status::ok)
        log::info(component(), QStringLiteral("Sync succeeded, resetting status to .ok"));
    m_auth.recordSuccessfulSync(m_workspace.id);
}

Signal SlackSource::makeSignal(const SlackMentionItem& item) const
{
    const SlackMentionType type = item.mentionType;
    Signal s;
    s.key = {SignalSource::slack, m_workspace.teamId, item.channelId, item.messageTs};
    s.source = SignalSource::slack;
    s.title = title(item);
    s.snippet = snippet(item.text);
    s.timestamp = item.timestamp;
    s.participants = {item.authorName};
    s.url = item.permalink;
    s.isDirectMention = type == SlackMentionType::directMention;
    s.isDM = type == SlackMentionType::dmMessage || type == SlackMentionType::groupDM;
    s.requiresResponse =
        type == SlackMentionType::directMention || type == SlackMentionType::dmMessage;
    s.sourceId = item.messageTs;
    s.sourceThreadId = item.channelId;
    s.accountId = json::uuidString(m_workspace.id);
    s.accountEmail = m_workspace.teamName;
    return s;
}

} // namespace ovra
