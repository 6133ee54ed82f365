#include "TickTickAPIClient.h"

#include "ExceptionText.h"
#include "HttpClient.h"
#include "Json.h"
#include "Log.h"
#include "ServiceRequest.h"
#include "TickTickAPIError.h"

#include <QSet>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("TickTickAPI");
const QByteArray kGet = QByteArrayLiteral("GET");

/// Appends the open tasks not taken yet; returns how many open tasks the reply held.
qsizetype takeOpen(QList<TickTickTask>& into, QSet<QString>& seen, QList<TickTickTask> tasks)
{
    qsizetype open = 0;
    for (TickTickTask& task : tasks) {
        if (!task.isOpen())
            continue;
        ++open;
        if (!seen.contains(task.id)) {
            seen.insert(task.id);
            into.append(std::move(task));
        }
    }
    return open;
}

/// A refused token or a rate limit holds for every request of the sync.
bool endsTheSync(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TickTickAPIError& e) {
        return e.errorCase() == TickTickAPIError::Case::unauthorized ||
               e.errorCase() == TickTickAPIError::Case::rateLimited;
    } catch (...) {
        return false;
    }
}

} // namespace

QUrl TickTickAPIClient::configuredBaseUrl()
{
    return serviceRequest::configuredBaseUrl(QStringLiteral("TICKTICK_API_URL"), kDefaultBaseUrl);
}

TickTickAPIClient::TickTickAPIClient(HttpClient& http, QUrl baseUrl, TickTickAccount account,
                                     QString accessToken, CancelToken cancel)
    : m_http(http), m_baseUrl(std::move(baseUrl)), m_account(std::move(account)),
      m_accessToken(std::move(accessToken)), m_cancel(std::move(cancel))
{}

QCoro::Task<QByteArray> TickTickAPIClient::performRequest(QUrl url)
{
    log::info(kComponent, QStringLiteral("Request: GET ") + url.path());
    // TickTick documents both JSON headers for every request, a body or not.
    const QByteArray jsonType("application/json");
    const HttpHeaders headers{{"Accept", jsonType}, {"Content-Type", jsonType}};
    const HttpResult reply = co_await serviceRequest::send(m_http, kGet, std::move(url),
                                                           m_accessToken, {}, m_cancel, headers);
    log::info(kComponent, QStringLiteral("Response status: %1").arg(reply.status));
    if (reply.status == 401)
        log::error(kComponent,
                   QStringLiteral("401 Unauthorized - token may be expired or invalid"));
    else if (reply.status == 403)
        log::error(kComponent, QStringLiteral("403 Forbidden - insufficient permissions"));
    co_return serviceRequest::successBody(reply, kComponent);
}

QCoro::Task<QList<TickTickProject>> TickTickAPIClient::fetchProjects()
{
    // The reply names the user's projects: it is not logged.
    const QByteArray body =
        co_await performRequest(serviceRequest::join(m_baseUrl, QStringLiteral("/project")));
    if (body == "[]")
        log::error(kComponent,
                   QStringLiteral("\u26a0\ufe0f Empty projects list - verify you authorized the "
                                  "correct TickTick account"));
    co_return json::decodeArray<TickTickProject>(json::parseArray(body),
                                                 &TickTickProject::fromJson);
}

QCoro::Task<QList<TickTickTask>> TickTickAPIClient::fetchTasks(QString projectId)
{
    if (projectId.isEmpty())
        throw TickTickAPIError::of(TickTickAPIError::Case::invalidURL);
    // The id is one path segment: it cannot reach another route.
    const QByteArray body = co_await performRequest(serviceRequest::join(
        m_baseUrl, QStringLiteral("/project/") + HttpClient::pathSegment(projectId) +
                       QStringLiteral("/data")));
    co_return TickTickTask::listFromProjectData(json::parseObject(body));
}

QCoro::Task<QList<TickTickTask>> TickTickAPIClient::fetchInboxTasks()
{
    const QByteArray body = co_await performRequest(
        serviceRequest::join(m_baseUrl, QStringLiteral("/project/inbox/data")));
    co_return TickTickTask::listFromProjectData(json::parseObject(body));
}

QCoro::Task<QList<TickTickTask>> TickTickAPIClient::fetchAllIncompleteTasks()
{
    QList<TickTickTask> tasks;
    QSet<QString> seen;
    std::exception_ptr failure;
    try {
        const QList<TickTickTask> inbox = co_await fetchInboxTasks();
        takeOpen(tasks, seen, inbox);
        log::info(kComponent, QStringLiteral("Fetched %1 tasks from Inbox (%2 incomplete)")
                                  .arg(inbox.size())
                                  .arg(tasks.size()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (endsTheSync(failure))
            std::rethrow_exception(failure);
        log::error(kComponent,
                   QStringLiteral("Failed to fetch Inbox tasks: ") + exceptionText(failure));
    }

    const QList<TickTickProject> projects = co_await fetchProjects();
    log::info(kComponent, QStringLiteral("Found %1 user projects").arg(projects.size()));
    for (const TickTickProject& project : projects) {
        const QString name = redact::text(project.name);
        failure = nullptr;
        try {
            const qsizetype open = takeOpen(tasks, seen, co_await fetchTasks(project.id));
            log::info(kComponent,
                      QStringLiteral("Fetched %1 tasks from project '%2'").arg(open).arg(name));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        if (endsTheSync(failure))
            std::rethrow_exception(failure);
        log::error(kComponent, QStringLiteral("Failed to fetch tasks from project '%1': %2")
                                   .arg(name, exceptionText(failure)));
    }
    log::info(kComponent, QStringLiteral("Total incomplete tasks: %1").arg(tasks.size()));
    co_return tasks;
}

} // namespace ovra
