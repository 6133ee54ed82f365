#include "TodoistAPIClient.h"

#include "HttpClient.h"
#include "Json.h"
#include "Log.h"
#include "ServiceRequest.h"
#include "TodoistAPIError.h"

#include <QSet>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("TodoistAPI");
// Methods as named values, for the co_await rule below.
const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");

/// Appends the tasks not seen yet, in their order; returns how many were received.
qsizetype merge(QList<TodoistTask>& into, QSet<QString>& seen, QList<TodoistTask> received)
{
    const qsizetype count = received.size();
    for (TodoistTask& task : received) {
        if (!seen.contains(task.id)) {
            seen.insert(task.id);
            into.append(std::move(task));
        }
    }
    return count;
}

} // namespace

QUrl TodoistAPIClient::configuredBaseUrl()
{
    return serviceRequest::configuredBaseUrl(QStringLiteral("TODOIST_API_URL"), kDefaultBaseUrl);
}

TodoistAPIClient::TodoistAPIClient(HttpClient& http, QUrl baseUrl, TodoistAccount account,
                                   QString accessToken, TodoistAccountSettings settings,
                                   CancelToken cancel)
    : m_http(http), m_baseUrl(std::move(baseUrl)), m_account(std::move(account)),
      m_accessToken(std::move(accessToken)), m_settings(settings), m_cancel(std::move(cancel))
{}

QCoro::Task<QByteArray> TodoistAPIClient::performRequest(QUrl url)
{
    const HttpResult reply =
        co_await serviceRequest::send(m_http, kGet, std::move(url), m_accessToken, {}, m_cancel);
    co_return serviceRequest::successBody(reply, kComponent);
}

QCoro::Task<QList<TodoistTask>> TodoistAPIClient::fetchTasks()
{
    const QByteArray body =
        co_await performRequest(serviceRequest::join(m_baseUrl, QStringLiteral("/tasks")));
    co_return json::decodeArray<TodoistTask>(json::parseArray(body), &TodoistTask::fromJson);
}

QCoro::Task<QList<TodoistTask>> TodoistAPIClient::fetchTasks(QString filter)
{
    QUrl url = serviceRequest::join(m_baseUrl, QStringLiteral("/tasks"));
    // Encoded as a query value: "today | overdue" goes out as today%20%7C%20overdue.
    url.setQuery(QStringLiteral("filter=") + QString::fromLatin1(QUrl::toPercentEncoding(filter)),
                 QUrl::StrictMode);
    if (!url.isValid())
        throw TodoistAPIError::of(TodoistAPIError::Case::invalidURL);
    const QByteArray body = co_await performRequest(url);
    co_return json::decodeArray<TodoistTask>(json::parseArray(body), &TodoistTask::fromJson);
}

QCoro::Task<QList<TodoistProject>> TodoistAPIClient::fetchProjects()
{
    const QByteArray body =
        co_await performRequest(serviceRequest::join(m_baseUrl, QStringLiteral("/projects")));
    co_return json::decodeArray<TodoistProject>(json::parseArray(body), &TodoistProject::fromJson);
}

QCoro::Task<QList<TodoistTask>> TodoistAPIClient::fetchActionableTasks()
{
    QList<TodoistTask> tasks;
    QSet<QString> seen;
    if (m_settings.showAllTasks) {
        const qsizetype received = merge(tasks, seen, co_await fetchTasks());
        log::info(kComponent,
                  QStringLiteral("Fetched %1 active tasks (all tasks mode)").arg(received));
    } else {
        if (m_settings.showDueToday) {
            const qsizetype received = merge(tasks, seen, co_await fetchTasks(kDueTodayFilter));
            log::info(kComponent,
                      QStringLiteral("Fetched %1 due today/overdue tasks").arg(received));
        }
        if (m_settings.showHighPriority) {
            const qsizetype received = merge(tasks, seen, co_await fetchTasks(kHighPriorityFilter));
            log::info(kComponent, QStringLiteral("Fetched %1 high priority tasks").arg(received));
        }
    }
    if (m_settings.showCompleted)
        log::info(kComponent,
                  QStringLiteral(
                      "Note: showCompleted is enabled but REST API only returns active tasks"));
    log::info(kComponent, QStringLiteral("Total actionable tasks: %1").arg(tasks.size()));
    co_return tasks;
}

QCoro::Task<> TodoistAPIClient::closeTask(QString taskId)
{
    if (taskId.isEmpty())
        throw TodoistAPIError::of(TodoistAPIError::Case::invalidURL);
    // The id is one path segment: a "/" or "?" in it cannot reach another route.
    const QUrl url = serviceRequest::join(m_baseUrl, QStringLiteral("/tasks/") +
                                                         HttpClient::pathSegment(taskId) +
                                                         QStringLiteral("/close"));
    const HttpResult reply =
        co_await serviceRequest::send(m_http, kPost, url, m_accessToken, {}, m_cancel);
    if (reply.status == 401)
        throw TodoistAPIError::of(TodoistAPIError::Case::unauthorized);
    if (!reply.isSuccess()) {
        // The reply may quote the task: only its status is logged.
        log::error(kComponent, QStringLiteral("Complete task error: %1").arg(reply.status));
        throw TodoistAPIError::updateFailed(QStringLiteral("task"));
    }
    log::info(kComponent, QStringLiteral("Completed task ") + taskId);
}

} // namespace ovra
