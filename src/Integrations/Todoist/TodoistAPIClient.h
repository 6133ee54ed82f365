#pragma once

#include "CancelToken.h"
#include "TodoistAccount.h"
#include "TodoistAccountSettings.h"
#include "TodoistProject.h"
#include "TodoistTask.h"

#include <QCoro/QCoroTask>
#include <QUrl>

namespace ovra {

class HttpClient;

/// Talks to Todoist's REST v2 API for one account: the tasks its filter switches ask for, the
/// project list and closing a task. Made for one sync or one completion; keeps no state and
/// never retries. Throws TodoistAPIError, DecodeError or the transport's Error.
class TodoistAPIClient
{
public:
    static inline const QString kDefaultBaseUrl = QStringLiteral("https://api.todoist.com/rest/v2");
    static inline const QString kDueTodayFilter = QStringLiteral("today | overdue");
    static inline const QString kHighPriorityFilter = QStringLiteral("p1 | p2");

    /// TODOIST_API_URL from the configuration, else the public API.
    static QUrl configuredBaseUrl();

    TodoistAPIClient(HttpClient& http, QUrl baseUrl, TodoistAccount account, QString accessToken,
                     TodoistAccountSettings settings, CancelToken cancel = {});

    /// All active tasks with the all-tasks switch; else the due-today, then the high-priority
    /// ones (each switch one request, one after the other), each task once in its first place.
    QCoro::Task<QList<TodoistTask>> fetchActionableTasks();
    QCoro::Task<QList<TodoistTask>> fetchTasks();
    QCoro::Task<QList<TodoistTask>> fetchTasks(QString filter);
    QCoro::Task<QList<TodoistProject>> fetchProjects();
    /// Closes the task; any refusal but 401 is `updateFailed`.
    QCoro::Task<> closeTask(QString taskId);

    const QString& accessToken() const { return m_accessToken; }
    const TodoistAccountSettings& settings() const { return m_settings; }

private:
    QCoro::Task<QByteArray> performRequest(QUrl url);

    HttpClient& m_http;
    QUrl m_baseUrl;
    TodoistAccount m_account;
    QString m_accessToken;
    TodoistAccountSettings m_settings;
    CancelToken m_cancel;
};

} // namespace ovra
