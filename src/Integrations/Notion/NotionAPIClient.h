#pragma once

#include "CancelToken.h"
#include "NotionPage.h"
#include "NotionWorkspace.h"
#include "NotionWorkspaceSettings.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QUrl>

namespace ovra {

class Clock;
class HttpClient;
struct NotionBlock;

/// Talks to the Notion API (version 2022-06-28) for one workspace: finds the task pages that
/// pass the workspace's filter switches, reads a page's text and marks a page done. Made for
/// one task and dropped afterwards; keeps no state, so calls may overlap. Never retries.
class NotionAPIClient
{
public:
    static inline const QString kDefaultBaseUrl = QStringLiteral("https://api.notion.com/v1");
    static inline const QByteArray notionVersion = "2022-06-28";
    static constexpr std::chrono::milliseconds kRequestTimeout{30000};
    static constexpr int kPageTextLength = 500;
    /// Lower-case status names that count as done.
    static const QStringList completedStatusNames;
    /// Where markPageComplete() looks for the done switch, in order.
    static const QStringList completionPropertyNames;

    /// NOTION_API_URL from the configuration, else the public API.
    static QUrl configuredBaseUrl();

    NotionAPIClient(HttpClient& http, const Clock& clock, QUrl baseUrl, NotionWorkspace workspace,
                    QString accessToken, NotionWorkspaceSettings settings, CancelToken cancel = {});

    /// The workspace's databases' recent pages, then the workspace's recent pages not seen
    /// yet, each kept when it passes the filter switches. A failing database is skipped.
    /// Throws NotionAPIError, DecodeError or the transport's Error.
    QCoro::Task<QList<NotionPage>> fetchActionableItems();
    /// The page's text blocks joined, trimmed and cut to 500 characters; none when empty or
    /// when the reply does not decode. A failed request throws.
    QCoro::Task<std::optional<QString>> fetchPageContent(QString pageId);
    /// Sets the page's status-like property to a done value among its own options. Throws.
    QCoro::Task<> markPageComplete(QString pageId);

    const QString& accessToken() const { return m_accessToken; }
    /// Whether `page` passes the switches within [from, through].
    bool shouldInclude(const NotionPage& page, const QDateTime& from,
                       const QDateTime& through) const;
    bool isAssignedToMe(const NotionPage& page) const;
    /// A block's plain text by its type; none for types without text.
    static std::optional<QString> blockText(const NotionBlock& block);
    /// Notion's ids are UUIDs, with or without hyphens.
    static bool isValidId(const QString& id);

private:
    QCoro::Task<QByteArray> send(QByteArray method, QString path, QJsonObject body = {});
    QCoro::Task<QList<NotionPage>> searchDatabasesAndQuery();
    QCoro::Task<QList<NotionPage>> queryDatabase(QString databaseId);
    QCoro::Task<QList<NotionPage>> searchRecentPages();
    QList<NotionPage> filtered(QList<NotionPage> pages) const;
    /// The value that marks `property` done, from the property's own options.
    QCoro::Task<QJsonObject> doneValue(QString pageId, QString name, NotionProperty property);

    HttpClient& m_http;
    const Clock& m_clock;
    QUrl m_baseUrl;
    NotionWorkspace m_workspace;
    QString m_accessToken;
    NotionWorkspaceSettings m_settings;
    CancelToken m_cancel;
};

} // namespace ovra
