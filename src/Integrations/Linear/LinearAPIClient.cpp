#include "LinearAPIClient.h"

#include "HttpClient.h"
#include "Json.h"
#include "LinearAPIError.h"
#include "Log.h"
#include "ServiceRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QSet>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("LinearAPI");
const QByteArray kPost = QByteArrayLiteral("POST");

/// The message of the first GraphQL error the reply carries, if any.
std::optional<QString> graphqlMessage(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue first = document.object().value(QStringLiteral("errors")).toArray().at(0);
    const QJsonValue message = first.toObject().value(QStringLiteral("message"));
    if (!document.isObject() || !message.isString())
        return std::nullopt;
    return message.toString();
}

/// The "nodes" of `path` inside the reply's "data", each decoded as an issue.
QList<LinearIssue> issueNodes(const QJsonObject& data, const QStringList& path)
{
    QJsonObject at = data;
    for (const QString& step : path)
        at = json::requireObject(at, step);
    return json::decodeArray<LinearIssue>(json::requireArray(at, QStringLiteral("nodes")),
                                          &LinearIssue::fromJson);
}

QJsonObject replyData(const QByteArray& body)
{
    return json::requireObject(json::parseObject(body), QStringLiteral("data"));
}

/// The fields both issue queries read, each line indented by `indent` spaces.
QString issueFields(int indent)
{
    static const QStringList lines = QStringLiteral(R"(id
identifier
title
description
priority
priorityLabel
url
createdAt
updatedAt
dueDate
state {
  id
  name
  type
}
project {
  id
  name
}
team {
  id
  name
  key
}
assignee {
  id
  name
  email
}
creator {
  id
  name
  email
})")
                                         .split(QLatin1Char('\n'));
    QString out;
    for (const QString& line : lines)
        out += QString(indent, QLatin1Char(' ')) + line + QLatin1Char('\n');
    return out;
}

} // namespace

const QString LinearAPIClient::myIssuesQuery = QStringLiteral(R"(query MyIssues($first: Int) {
  viewer {
    assignedIssues(
      first: $first,
      filter: {
        state: { type: { nin: ["completed", "canceled"] } }
      },
      orderBy: updatedAt
    ) {
      nodes {
%1        comments {
          nodes {
            id
            body
            createdAt
            user {
              id
              name
            }
          }
        }
      }
    }
  }
})")
                                                   .arg(issueFields(8));

const QString LinearAPIClient::involvedIssuesQuery =
    QStringLiteral(R"(query InvolvedIssues($first: Int) {
  viewer {
    id
  }
  issues(
    first: $first,
    filter: {
      state: { type: { nin: ["completed", "canceled"] } }
    },
    orderBy: updatedAt
  ) {
    nodes {
%1      subscribers {
        nodes {
          id
        }
      }
    }
  }
})")
        .arg(issueFields(6));

QUrl LinearAPIClient::configuredBaseUrl()
{
    return serviceRequest::configuredBaseUrl(QStringLiteral("LINEAR_API_URL"), kDefaultBaseUrl);
}

LinearAPIClient::LinearAPIClient(HttpClient& http, QUrl baseUrl, LinearOrganization organization,
                                 QString accessToken, CancelToken cancel)
    : m_http(http), m_baseUrl(std::move(baseUrl)), m_organization(std::move(organization)),
      m_accessToken(std::move(accessToken)), m_cancel(std::move(cancel))
{}

QCoro::Task<QByteArray> LinearAPIClient::executeQuery(QString query, QJsonObject variables,
                                                      CancelToken cancel)
{
    const QUrl url = serviceRequest::join(m_baseUrl, QString());
    const QJsonObject body{{QStringLiteral("query"), query},
                           {QStringLiteral("variables"), variables}};
    const HttpResult reply =
        co_await serviceRequest::send(m_http, kPost, url, m_accessToken,
                                      QJsonDocument(body).toJson(QJsonDocument::Compact), cancel);
    // Linear answers 404 for a query it cannot serve: a server error, not a missing resource.
    if (reply.status == 404) {
        log::error(kComponent, QStringLiteral("Error 404"));
        throw LinearAPIError::serverError(404);
    }
    QByteArray data = serviceRequest::successBody(reply, kComponent);
    if (const std::optional<QString> message = graphqlMessage(data)) {
        log::error(kComponent, QStringLiteral("GraphQL error: ") + *message);
        throw LinearAPIError::graphqlError(*message);
    }
    co_return data;
}

QCoro::Task<QList<LinearIssue>> LinearAPIClient::fetchMyIssues(int first, CancelToken cancel)
{
    // Built apart: g++ 12 rejects a braced list inside a coroutine's await expression.
    QJsonObject variables;
    variables.insert(QStringLiteral("first"), first);
    const QByteArray body = co_await executeQuery(myIssuesQuery, variables, cancel);
    const QStringList path{QStringLiteral("viewer"), QStringLiteral("assignedIssues")};
    try {
        co_return issueNodes(replyData(body), path);
    } catch (const DecodeError& e) {
        log::error(kComponent, QStringLiteral("Failed to decode issues response: ") +
                                   QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<QList<LinearIssue>> LinearAPIClient::fetchInvolvedIssues(int first, CancelToken cancel)
{
    QJsonObject variables;
    variables.insert(QStringLiteral("first"), first);
    const QByteArray body = co_await executeQuery(involvedIssuesQuery, variables, cancel);
    QList<LinearIssue> kept;
    const QStringList path{QStringLiteral("issues")};
    try {
        const QJsonObject data = replyData(body);
        const QString viewerId = json::requireString(
            json::requireObject(data, QStringLiteral("viewer")), QStringLiteral("id"));
        for (LinearIssue& issue : issueNodes(data, path)) {
            if (issue.subscribers && issue.subscribers->nodes.contains(viewerId))
                kept.append(std::move(issue));
        }
    } catch (const DecodeError& e) {
        log::error(kComponent, QStringLiteral("Failed to decode involved issues: ") +
                                   QString::fromUtf8(e.what()));
        throw;
    }
    co_return kept;
}

QCoro::Task<QList<LinearIssue>> LinearAPIClient::fetchAllIssues()
{
    // The pair's own token, so a failed assigned query can end the other one instead of
    // waiting for its answer; the client's token still ends both.
    const CancelToken pair;
    const QObject link;
    m_cancel.onCancel(&link, [pair] { pair.cancel(); });
    // Both requests go out before either is awaited.
    QCoro::Task<QList<LinearIssue>> assignedTask = fetchMyIssues(kAssignedPage, pair);
    QCoro::Task<QList<LinearIssue>> involvedTask = fetchInvolvedIssues(kInvolvedPage, pair);
    QList<LinearIssue> issues;
    std::exception_ptr failure;
    try {
        issues = co_await std::move(assignedTask);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        pair.cancel();
        try {
            co_await std::move(involvedTask);
        } catch (const std::exception&) {
            // The assigned query's failure is the one reported.
        }
        std::rethrow_exception(failure);
    }
    const QList<LinearIssue> involved = co_await std::move(involvedTask);
    const qsizetype assignedCount = issues.size();
    QSet<QString> assignedIds;
    for (const LinearIssue& issue : std::as_const(issues))
        assignedIds.insert(issue.id);
    for (const LinearIssue& issue : involved) {
        if (!assignedIds.contains(issue.id))
            issues.append(issue);
    }
    log::info(kComponent, QStringLiteral("Found %1 assigned + %2 involved = %3 total issues")
                              .arg(assignedCount)
                              .arg(involved.size())
                              .arg(issues.size()));
    co_return issues;
}

} // namespace ovra
