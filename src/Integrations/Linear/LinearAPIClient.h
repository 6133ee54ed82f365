#pragma once

#include "CancelToken.h"
#include "LinearIssue.h"
#include "LinearOrganization.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QUrl>

namespace ovra {

class HttpClient;

/// Reads, for one connected Linear organization, the open issues assigned to the token's user
/// and the recently updated ones the user subscribes to, over Linear's GraphQL endpoint. Made
/// for one sync; keeps no state and never retries. Throws LinearAPIError, DecodeError or the
/// transport's Error.
class LinearAPIClient
{
public:
    static inline const QString kDefaultBaseUrl = QStringLiteral("https://api.linear.app/graphql");
    static const QString myIssuesQuery;
    static const QString involvedIssuesQuery;
    static constexpr int kAssignedPage = 50;
    static constexpr int kInvolvedPage = 30;

    /// LINEAR_API_URL from the configuration, else the public endpoint.
    static QUrl configuredBaseUrl();

    LinearAPIClient(HttpClient& http, QUrl baseUrl, LinearOrganization organization,
                    QString accessToken, CancelToken cancel = {});

    /// The assigned issues, then the subscribed ones not among them; both queries are in
    /// flight at once and either failing fails the whole (a failed assigned query ends the
    /// other one at once).
    QCoro::Task<QList<LinearIssue>> fetchAllIssues();
    /// The open issues assigned to the token's user; `cancel` ends the request.
    QCoro::Task<QList<LinearIssue>> fetchMyIssues(int first, CancelToken cancel);
    /// The issues of the page that the token's user subscribes to; `cancel` ends the request.
    QCoro::Task<QList<LinearIssue>> fetchInvolvedIssues(int first, CancelToken cancel);
    /// The body of a successful reply; a reply that carries a GraphQL error message throws
    /// graphqlError. `cancel` ends the request.
    QCoro::Task<QByteArray> executeQuery(QString query, QJsonObject variables, CancelToken cancel);

    const QString& accessToken() const { return m_accessToken; }

private:
    HttpClient& m_http;
    QUrl m_baseUrl;
    LinearOrganization m_organization;
    QString m_accessToken;
    CancelToken m_cancel;
};

} // namespace ovra
