#include "TickTickSource.h"

#include "Clock.h"
#include "HttpClient.h"
#include "Json.h"
#include "Log.h"
#include "ServiceRequest.h"
#include "TickTickAPIClient.h"
#include "TickTickAuthManager.h"

namespace ovra {

namespace {

std::optional<QString> priorityLabel(qint64 priority)
{
    switch (priority) {
    case 5:
        return QStringLiteral("High");
    case 3:
        return QStringLiteral("Medium");
    case 1:
        return QStringLiteral("Low");
    default:
        return std::nullopt;
    }
}

} // namespace

QUrl TickTickSource::configuredWebUrl()
{
    return serviceRequest::configuredBaseUrl(QStringLiteral("TICKTICK_WEB_URL"), kDefaultWebUrl);
}

TickTickSource::TickTickSource(TickTickAccount account, TickTickAuthManager& auth,
                               UserDefaults& defaults, const Clock& clock, QUrl webUrl,
                               QLocale locale)
    : CachedAccountSource(defaults, clock, TickTickAuthManager::cacheKey(account.serviceUserId),
                          QStringLiteral("TickTickSource:") + redact::text(account.label()),
                          auth.connections(), account.id),
      m_account(std::move(account)), m_auth(auth), m_webUrl(std::move(webUrl)),
      m_locale(std::move(locale))
{}

QCoro::Task<CachedAccountSource::Fetched> TickTickSource::fetchFromService(CancelToken cancel)
{
    std::unique_ptr<TickTickAPIClient> client = co_await m_auth.makeAPIClient(m_account.id, cancel);
    setAccessToken(client->accessToken());
    const QList<TickTickProject> projects = co_await client->fetchProjects();
    m_projectCache.clear();
    for (const TickTickProject& project : projects)
        m_projectCache.insert(project.id, project);
    const QList<TickTickTask> tasks = co_await client->fetchAllIncompleteTasks();
    co_return Fetched::of(tasks, QStringLiteral("tasks"),
                          [this](const TickTickTask& task) { return makeSignal(task); });
}

QString TickTickSource::detailLine(const TickTickTask& task,
                                   const std::optional<QDateTime>& due) const
{
    QStringList details;
    if (const auto label = priorityLabel(task.priority))
        details.append(*label);
    if (const auto project = m_projectCache.constFind(task.projectId);
        project != m_projectCache.constEnd())
        details.append(project->name);
    if (due)
        details.append(dueDetail(*due, !task.isAllDay.value_or(false), m_locale));
    if (task.repeatFlag && !task.repeatFlag->isEmpty())
        details.append(QStringLiteral("Recurring"));
    if (task.items && !task.items->isEmpty()) {
        const auto done =
            std::count_if(task.items->cbegin(), task.items->cend(),
                          [](const TickTickChecklistItem& i) { return i.status == 1; });
        details.append(QStringLiteral("Checklist: %1/%2").arg(done).arg(task.items->size()));
    }
    return details.join(QStringLiteral(" - "));
}

std::optional<QUrl> TickTickSource::taskLink(const TickTickTask& task) const
{
    QUrl url = m_webUrl;
    url.setPath(QStringLiteral("/webapp/"));
    url.setFragment(QStringLiteral("p/") + HttpClient::pathSegment(task.projectId) +
                        QStringLiteral("/tasks/") + HttpClient::pathSegment(task.id),
                    QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

Signal TickTickSource::makeSignal(const TickTickTask& task) const
{
    const QDateTime now = clock().now();
    const std::optional<QDateTime> due = task.dueMoment(clock().timeZone());
    Signal s;
    s.key = {SignalSource::ticktick, m_account.serviceUserId, task.id, std::nullopt};
    s.source = SignalSource::ticktick;
    if (task.priority == 5)
        s.title = QStringLiteral("!!! ") + task.title;
    else if (task.priority == 3)
        s.title = QStringLiteral("!! ") + task.title;
    else
        s.title = task.title;
    s.snippet = taskSnippet(detailLine(task, due), task.effectiveContent());
    const auto stamp = [](const std::optional<QString>& text) {
        return text ? TickTickTask::parseDate(*text, QTimeZone::utc()) : std::nullopt;
    };
    s.timestamp = stamp(task.createdTime).value_or(stamp(task.modifiedTime).value_or(now));
    s.url = taskLink(task);
    s.deadlineDate = due;
    s.requiresResponse = task.priority >= 3 || isDueByToday(due, now);
    s.sourceId = task.id;
    s.sourceThreadId = task.projectId;
    s.accountId = json::uuidString(m_account.id);
    s.accountEmail = m_account.label();
    return s;
}

} // namespace ovra
