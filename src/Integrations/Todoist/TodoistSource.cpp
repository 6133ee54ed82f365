#include "TodoistSource.h"

#include "Clock.h"
#include "Json.h"
#include "Log.h"
#include "ServiceDate.h"
#include "TodoistAPIClient.h"
#include "TodoistAuthManager.h"

namespace ovra {

namespace {

std::optional<QString> priorityLabel(qint64 priority)
{
    switch (priority) {
    case 4:
        return QStringLiteral("P1 (Urgent)");
    case 3:
        return QStringLiteral("P2 (High)");
    case 2:
        return QStringLiteral("P3 (Medium)");
    default:
        return std::nullopt;
    }
}

} // namespace

TodoistSource::TodoistSource(TodoistAccount account, TodoistAuthManager& auth,
                             UserDefaults& defaults, const Clock& clock, QLocale locale)
    : CachedAccountSource(defaults, clock, TodoistAuthManager::cacheKey(account.serviceUserId),
                          QStringLiteral("TodoistSource:") + redact::text(account.label()),
                          auth.connections(), account.id),
      m_account(std::move(account)), m_auth(auth), m_locale(std::move(locale))
{}

QCoro::Task<CachedAccountSource::Fetched> TodoistSource::fetchFromService(CancelToken cancel)
{
    std::unique_ptr<TodoistAPIClient> client = co_await m_auth.makeAPIClient(m_account.id, cancel);
    setAccessToken(client->accessToken());
    const QList<TodoistProject> projects = co_await client->fetchProjects();
    m_projectCache.clear();
    for (const TodoistProject& project : projects)
        m_projectCache.insert(project.id, project);
    const QList<TodoistTask> tasks = co_await client->fetchActionableTasks();
    co_return Fetched::of(tasks, QStringLiteral("tasks"),
                          [this](const TodoistTask& task) { return makeSignal(task); });
}

QString TodoistSource::detailLine(const TodoistTask& task,
                                  const std::optional<QDateTime>& due) const
{
    QStringList details;
    if (const auto label = priorityLabel(task.priority))
        details.append(*label);
    if (task.projectId) {
        if (const auto project = m_projectCache.constFind(*task.projectId);
            project != m_projectCache.constEnd())
            details.append(project->name);
    }
    if (due)
        details.append(dueDetail(*due, task.due->datetime.has_value(), m_locale));
    if (task.due && task.due->isRecurring)
        details.append(QStringLiteral("Recurring"));
    return details.join(QStringLiteral(" - "));
}

Signal TodoistSource::makeSignal(const TodoistTask& task) const
{
    const QDateTime now = clock().now();
    const std::optional<QDateTime> due = task.dueDate(clock().timeZone());
    Signal s;
    s.key = {SignalSource::todoist, m_account.serviceUserId, task.id, std::nullopt};
    s.source = SignalSource::todoist;
    if (task.priority == 4)
        s.title = QStringLiteral("!!! ") + task.content;
    else if (task.priority == 3)
        s.title = QStringLiteral("!! ") + task.content;
    else
        s.title = task.content;
    const QString details = detailLine(task, due);
    s.snippet = taskSnippet(details, task.description);
    s.timestamp = serviceDate::parseDateTime(task.createdAt).value_or(now);
    const QUrl url(task.url, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        s.url = url;
    s.deadlineDate = due;
    s.requiresResponse = task.priority >= 3 || isDueByToday(due, now);
    s.sourceId = task.id;
    s.sourceThreadId = task.projectId;
    s.accountId = json::uuidString(m_account.id);
    s.accountEmail = m_account.label();
    return s;
}

} // namespace ovra
