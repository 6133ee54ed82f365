#include "NotionSource.h"

#include "Async.h"
#include "Clock.h"
#include "Json.h"
#include "Log.h"
#include "NotionAPIClient.h"
#include "NotionAuthManager.h"
#include "Text.h"

namespace ovra {
namespace {

const QString kBullet = QStringLiteral(" \u2022 ");

} // namespace

NotionSource::NotionSource(NotionWorkspace workspace, NotionAuthManager& auth,
                           UserDefaults& defaults, const Clock& clock, QLocale locale)
    : CachedAccountSource(defaults, clock, NotionAuthManager::cacheKey(workspace.notionWorkspaceId),
                          QStringLiteral("NotionSource:") + redact::text(workspace.label()),
                          auth.connections(), workspace.id),
      m_workspace(std::move(workspace)), m_auth(auth), m_locale(std::move(locale))
{}

QString NotionSource::notConnectedText() const
{
    return QStringLiteral("Workspace not connected");
}

QCoro::Task<CachedAccountSource::Fetched> NotionSource::fetchFromService(CancelToken cancel)
{
    std::unique_ptr<NotionAPIClient> client = co_await m_auth.makeAPIClient(m_workspace.id, cancel);
    setAccessToken(client->accessToken());
    const QList<NotionPage> pages = co_await client->fetchActionableItems();
    const QHash<QString, QString> texts = co_await fetchTexts(*client, pages);
    Fetched fetched;
    for (const NotionPage& page : pages) {
        const auto text = texts.constFind(page.id);
        fetched.signalList.append(makeSignal(
            page, text == texts.constEnd() ? std::nullopt : std::optional<QString>(*text)));
    }
    fetched.summary = QStringLiteral("Synced %1 items, cache updated").arg(pages.size());
    co_return fetched;
}

QCoro::Task<QHash<QString, QString>> NotionSource::fetchTexts(NotionAPIClient& client,
                                                              QList<NotionPage> pages)
{
    std::vector<async::Job<std::optional<QString>>> jobs;
    for (const NotionPage& page : std::as_const(pages)) {
        jobs.push_back([&client, id = page.id]() { return client.fetchPageContent(id); });
    }
    const auto outcomes = co_await async::fanOut(std::move(jobs), kPageTextConcurrency);
    QHash<QString, QString> texts;
    // A page whose text failed is shown without it.
    for (const auto& outcome : outcomes) {
        if (!outcome.error && outcome.value && *outcome.value)
            texts.insert(pages.at(qsizetype(outcome.index)).id, **outcome.value);
    }
    co_return texts;
}

QString NotionSource::snippetText(const NotionPage& page,
                                  const std::optional<QString>& content) const
{
    const std::optional<QString> status = page.status();
    const std::optional<QString> assignee = page.assignee();
    const std::optional<QDateTime> due = page.dueDate(clock().timeZone());
    const QString dueText =
        due ? ovra::text::mediumDate(due->toTimeZone(clock().timeZone()).date(), m_locale)
            : QString();
    QString text;
    if (content && !content->isEmpty()) {
        text = *content;
    } else {
        QStringList parts;
        if (status)
            parts.append(QStringLiteral("Status: ") + *status);
        if (assignee)
            parts.append(QStringLiteral("Assigned: ") + *assignee);
        if (due)
            parts.append(QStringLiteral("Due: ") + dueText);
        text = parts.join(kBullet);
    }
    QStringList facts;
    if (status)
        facts.append(QStringLiteral("Status: ") + *status);
    if (assignee)
        facts.append(QStringLiteral("Assignee: ") + *assignee);
    if (due)
        facts.append(QStringLiteral("Due: ") + dueText);
    if (!facts.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral(" | ");
        text += facts.join(kBullet);
    }
    return ovra::text::graphemePrefix(text, kSnippetLength);
}

Signal NotionSource::makeSignal(const NotionPage& page, const std::optional<QString>& content) const
{
    Signal s;
    s.key = {SignalSource::notion, m_workspace.notionWorkspaceId, page.id, std::nullopt};
    s.source = SignalSource::notion;
    s.title = page.title();
    if (const QString snippet = snippetText(page, content); !snippet.isEmpty())
        s.snippet = snippet;
    s.timestamp = page.lastEditedTime.value_or(page.createdTime.value_or(clock().now()));
    const std::optional<QString> assignee = page.assignee();
    if (assignee)
        s.participants = {*assignee};
    if (page.url) {
        const QUrl url(*page.url, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            s.url = url;
    }
    s.deadlineDate = page.dueDate(clock().timeZone());
    s.requiresResponse = assignee.has_value() || s.deadlineDate.has_value();
    s.sourceId = page.id;
    s.accountId = json::uuidString(m_workspace.id);
    s.accountEmail = m_workspace.label();
    return s;
}

} // namespace ovra
