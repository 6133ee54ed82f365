#include "LinearSource.h"

#include "Clock.h"
#include "Json.h"
#include "LinearAPIClient.h"
#include "LinearAuthManager.h"
#include "Log.h"
#include "Text.h"

namespace ovra {

LinearSource::LinearSource(LinearOrganization organization, LinearAuthManager& auth,
                           UserDefaults& defaults, const Clock& clock, QLocale locale)
    : CachedAccountSource(defaults, clock,
                          LinearAuthManager::cacheKey(organization.linearOrganizationId),
                          QStringLiteral("LinearSource:") + redact::text(organization.label()),
                          auth.connections(), organization.id),
      m_organization(std::move(organization)), m_auth(auth), m_locale(std::move(locale))
{}

QString LinearSource::notConnectedText() const
{
    return QStringLiteral("Organization not connected");
}

QCoro::Task<CachedAccountSource::Fetched> LinearSource::fetchFromService(CancelToken cancel)
{
    std::unique_ptr<LinearAPIClient> client =
        co_await m_auth.makeAPIClient(m_organization.id, cancel);
    setAccessToken(client->accessToken());
    const QList<LinearIssue> issues = co_await client->fetchAllIssues();
    co_return Fetched::of(issues, QStringLiteral("issues"),
                          [this](const LinearIssue& issue) { return makeSignal(issue); });
}

Signal LinearSource::makeSignal(const LinearIssue& issue) const
{
    const QDateTime now = clock().now();
    const std::optional<QDateTime> due = issue.parsedDueDate(clock().timeZone());
    QStringList details;
    if (issue.state)
        details.append(issue.state->name);
    if (issue.priorityLabel)
        details.append(*issue.priorityLabel);
    if (issue.project)
        details.append(issue.project->name);
    if (due)
        details.append(QStringLiteral("Due: ") +
                       text::mediumDate(due->toTimeZone(clock().timeZone()).date(), m_locale));
    const QString detailLine = details.join(QStringLiteral(" \u2022 "));

    Signal s;
    s.key = {SignalSource::linear, m_organization.linearOrganizationId, issue.id, std::nullopt};
    s.source = SignalSource::linear;
    s.title = QStringLiteral("[") + issue.identifier + QStringLiteral("] ") + issue.title;
    s.snippet = taskSnippet(detailLine, issue.description);
    s.timestamp = issue.updatedAt;
    if (issue.creator)
        s.participants.append(issue.creator->label());
    if (issue.assignee && !(issue.creator && issue.creator->id == issue.assignee->id))
        s.participants.append(issue.assignee->label());
    const QUrl url(issue.url, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        s.url = url;
    s.deadlineDate = due;
    // Priority 0 is "no priority": only urgent (1) and high (2) ask for an answer.
    const bool urgent = issue.priority >= 1 && issue.priority <= 2;
    s.requiresResponse = urgent || (due && *due <= now.addSecs(kDueSoonSeconds));
    s.sourceId = issue.id;
    if (issue.team)
        s.sourceThreadId = issue.team->id;
    s.accountId = json::uuidString(m_organization.id);
    s.accountEmail = m_organization.label();
    return s;
}

} // namespace ovra
