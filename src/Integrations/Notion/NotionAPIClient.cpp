#include "NotionAPIClient.h"

#include "Clock.h"
#include "Config.h"
#include "HttpClient.h"
#include "Json.h"
#include "Log.h"
#include "NotionAPIError.h"
#include "NotionBlock.h"
#include "NotionDatabase.h"
#include "NotionReply.h"
#include "Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("NotionAPI");
// Methods as named values, for the co_await rule below.
const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kPatch = QByteArrayLiteral("PATCH");
constexpr qint64 kWindowPastSeconds = 86400;
constexpr int kWindowAheadDays = 7;

QJsonObject searchBody(const QString& object, int pageSize)
{
    QJsonObject body{{QStringLiteral("filter"),
                      QJsonObject{{QStringLiteral("property"), QStringLiteral("object")},
                                  {QStringLiteral("value"), object}}},
                     {QStringLiteral("page_size"), pageSize}};
    return body;
}

bool isDoneName(const QString& name)
{
    return NotionAPIClient::completedStatusNames.contains(name.toLower());
}

/// The name of the first option of `options` whose id is `id`.
std::optional<QString> optionName(const QJsonArray& options, const QString& id)
{
    for (const QJsonValue& option : options) {
        if (option.toObject().value(QStringLiteral("id")).toString() == id)
            return option.toObject().value(QStringLiteral("name")).toString();
    }
    return std::nullopt;
}

/// A status column's done option: the first option of its done group ("Complete" by
/// default), else the first option that is itself named done-like.
std::optional<QString> doneOption(const QJsonObject& schema)
{
    const QJsonArray options = schema.value(QStringLiteral("options")).toArray();
    for (const QJsonValue& group : schema.value(QStringLiteral("groups")).toArray()) {
        const QJsonObject g = group.toObject();
        if (!isDoneName(g.value(QStringLiteral("name")).toString()))
            continue;
        for (const QJsonValue& id : g.value(QStringLiteral("option_ids")).toArray()) {
            if (auto name = optionName(options, id.toString()); name && !name->isEmpty())
                return name;
        }
    }
    for (const QJsonValue& option : options) {
        const QString name = option.toObject().value(QStringLiteral("name")).toString();
        if (!name.isEmpty() && isDoneName(name))
            return name;
    }
    return std::nullopt;
}

} // namespace

const QStringList NotionAPIClient::completedStatusNames{
    QStringLiteral("done"),      QStringLiteral("completed"), QStringLiteral("complete"),
    QStringLiteral("finished"),  QStringLiteral("closed"),    QStringLiteral("archived"),
    QStringLiteral("cancelled"), QStringLiteral("canceled")};
const QStringList NotionAPIClient::completionPropertyNames{
    QStringLiteral("Status"), QStringLiteral("status"), QStringLiteral("State"),
    QStringLiteral("state"),  QStringLiteral("Done"),   QStringLiteral("Completed")};

QUrl NotionAPIClient::configuredBaseUrl()
{
    return QUrl(Config::value(QStringLiteral("NOTION_API_URL")).value_or(kDefaultBaseUrl));
}

NotionAPIClient::NotionAPIClient(HttpClient& http, const Clock& clock, QUrl baseUrl,
                                 NotionWorkspace workspace, QString accessToken,
                                 NotionWorkspaceSettings settings, CancelToken cancel)
    : m_http(http), m_clock(clock), m_baseUrl(std::move(baseUrl)),
      m_workspace(std::move(workspace)), m_accessToken(std::move(accessToken)),
      m_settings(settings), m_cancel(std::move(cancel))
{}

bool NotionAPIClient::isValidId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-?[0-9A-Fa-f]{4}-?[0-9A-Fa-f]{4}-?[0-9A-Fa-f]{4}-?[0-9A-Fa-f]{12}$"));
    return pattern.match(id).hasMatch();
}

QCoro::Task<QByteArray> NotionAPIClient::send(QByteArray method, QString path, QJsonObject body)
{
    const QUrl url(m_baseUrl.toString(QUrl::StripTrailingSlash) + path, QUrl::StrictMode);
    if (!url.isValid())
        throw NotionAPIError::of(NotionAPIError::Case::invalidURL);
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + m_accessToken.toUtf8()},
                       {"Notion-Version", notionVersion}};
    if (method != kGet) {
        request.headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    request.timeout = kRequestTimeout;
    const HttpResult reply = co_await m_http.send(std::move(request), m_cancel);
    if (reply.isTransportError())
        throw HttpClient::transportFailure(*reply.error);
    if (reply.isSuccess())
        co_return reply.body;
    const int status = reply.status;
    // The reply body may quote the page's content: only the status is logged.
    if (status != 401 && status != 403 && status != 404 && status != 429) {
        if (method == kPost)
            log::error(kComponent, QStringLiteral("Error %1").arg(status));
        else if (method == kPatch)
            log::error(kComponent, QStringLiteral("PATCH error %1").arg(status));
    }
    throw NotionAPIError::fromStatus(status);
}

QList<NotionPage> NotionAPIClient::filtered(QList<NotionPage> pages) const
{
    const QDateTime now = m_clock.now();
    const QDateTime from = now.addSecs(-kWindowPastSeconds);
    QDateTime through = m_clock.addDays(now, kWindowAheadDays);
    if (!through.isValid())
        through = now;
    QList<NotionPage> kept;
    for (NotionPage& page : pages) {
        if (shouldInclude(page, from, through))
            kept.append(std::move(page));
    }
    return kept;
}

QCoro::Task<QList<NotionPage>> NotionAPIClient::fetchActionableItems()
{
    QList<NotionPage> pages = co_await searchDatabasesAndQuery();
    const QList<NotionPage> recent = co_await searchRecentPages();
    QSet<QString> seen;
    for (const NotionPage& page : std::as_const(pages))
        seen.insert(page.id);
    for (const NotionPage& page : recent) {
        if (!seen.contains(page.id))
            pages.append(page);
    }
    log::info(kComponent, QStringLiteral("Total actionable items: %1").arg(pages.size()));
    co_return pages;
}

QCoro::Task<QList<NotionPage>> NotionAPIClient::searchDatabasesAndQuery()
{
    // The arguments of a co_await are named values: g++ 12 mishandles temporaries there.
    const QString path = QStringLiteral("/search");
    const QJsonObject request = searchBody(QStringLiteral("database"), 100);
    const QByteArray body = co_await send(kPost, path, request);
    QList<NotionDatabase> databases;
    try {
        databases = notionReply::results<NotionDatabase>(notionReply::object(body),
                                                         &NotionDatabase::fromJson);
    } catch (const DecodeError& e) {
        log::error(kComponent, QStringLiteral("Failed to decode databases response: ") + e.what());
        throw;
    }
    log::info(kComponent, QStringLiteral("Found %1 databases").arg(databases.size()));
    QList<NotionPage> pages;
    for (const NotionDatabase& database : std::as_const(databases)) {
        const QString name = database.displayName();
        try {
            const QList<NotionPage> found = co_await queryDatabase(database.id);
            log::info(
                kComponent,
                QStringLiteral("Found %1 items in '%2'").arg(found.size()).arg(redact::text(name)));
            pages.append(found);
        } catch (const std::exception& e) {
            if (m_cancel.isCancelled())
                throw;
            log::error(kComponent, QStringLiteral("Could not query database '%1': %2")
                                       .arg(redact::text(name), QString::fromUtf8(e.what())));
        }
    }
    co_return pages;
}

QCoro::Task<QList<NotionPage>> NotionAPIClient::queryDatabase(QString databaseId)
{
    if (!isValidId(databaseId))
        throw NotionAPIError::of(NotionAPIError::Case::invalidURL);
    QJsonObject body{
        {QStringLiteral("page_size"), 50},
        {QStringLiteral("sorts"),
         QJsonArray{QJsonObject{{QStringLiteral("timestamp"), QStringLiteral("last_edited_time")},
                                {QStringLiteral("direction"), QStringLiteral("descending")}}}}};
    const QString path = QStringLiteral("/databases/%1/query").arg(databaseId);
    const QByteArray reply = co_await send(kPost, path, body);
    co_return filtered(
        notionReply::results<NotionPage>(notionReply::object(reply), &NotionPage::fromJson));
}

QCoro::Task<QList<NotionPage>> NotionAPIClient::searchRecentPages()
{
    QJsonObject body = searchBody(QStringLiteral("page"), 20);
    body.insert(QStringLiteral("sort"),
                QJsonObject{{QStringLiteral("direction"), QStringLiteral("descending")},
                            {QStringLiteral("timestamp"), QStringLiteral("last_edited_time")}});
    const QString path = QStringLiteral("/search");
    const QByteArray reply = co_await send(kPost, path, body);
    co_return filtered(
        notionReply::results<NotionPage>(notionReply::object(reply), &NotionPage::fromJson));
}

bool NotionAPIClient::shouldInclude(const NotionPage& page, const QDateTime& from,
                                    const QDateTime& through) const
{
    const std::optional<QString> status = page.status();
    if (status && isDoneName(*status) && !m_settings.showCompleted)
        return false;
    const std::optional<QDateTime> due = page.dueDate(m_clock.timeZone());
    const bool dueInWindow = due && *due >= from && *due <= through;
    bool include = m_settings.showAssignedToMe && isAssignedToMe(page);
    if (m_settings.showUnassigned && page.assigneeIds().isEmpty() && (!due || dueInWindow))
        include = true;
    if (m_settings.showWithDueDate && dueInWindow)
        include = true;
    return include;
}

bool NotionAPIClient::isAssignedToMe(const NotionPage& page) const
{
    const auto& owner = m_workspace.owner;
    if (owner && owner->user && owner->user->id && page.assigneeIds().contains(*owner->user->id))
        return true;
    if (!owner || !owner->user || !owner->user->name)
        return false;
    const QString me = owner->user->name->toLower();
    for (const QString& name : page.assigneeNames()) {
        if (name.toLower() == me)
            return true;
    }
    return false;
}

std::optional<QString> NotionAPIClient::blockText(const NotionBlock& block)
{
    return block.text();
}

QCoro::Task<std::optional<QString>> NotionAPIClient::fetchPageContent(QString pageId)
{
    if (!isValidId(pageId))
        throw NotionAPIError::of(NotionAPIError::Case::invalidURL);
    const QString path = QStringLiteral("/blocks/%1/children?page_size=50").arg(pageId);
    const QByteArray reply = co_await send(kGet, path);
    QList<NotionBlock> blocks;
    try {
        blocks =
            notionReply::results<NotionBlock>(notionReply::object(reply), &NotionBlock::fromJson);
    } catch (const DecodeError& e) {
        log::error(kComponent, QStringLiteral("Failed to fetch page content for %1: %2")
                                   .arg(pageId, QString::fromUtf8(e.what())));
        co_return std::nullopt;
    }
    QStringList texts;
    for (const NotionBlock& block : std::as_const(blocks)) {
        if (const std::optional<QString> text = blockText(block); text && !text->isEmpty())
            texts.append(*text);
    }
    const QString joined = texts.join(QLatin1Char(' ')).trimmed();
    if (joined.isEmpty())
        co_return std::nullopt;
    co_return text::graphemePrefix(joined, kPageTextLength);
}

QCoro::Task<> NotionAPIClient::markPageComplete(QString pageId)
{
    if (!isValidId(pageId))
        throw NotionAPIError::of(NotionAPIError::Case::invalidURL);
    const QString path = QStringLiteral("/pages/") + pageId;
    const QByteArray reply = co_await send(kGet, path);
    const NotionPage page = NotionPage::fromJson(notionReply::object(reply));
    std::optional<QString> found;
    if (page.properties) {
        for (const QString& name : completionPropertyNames) {
            if (page.properties->contains(name)) {
                found = name;
                break;
            }
        }
    }
    if (!found || !page.properties->value(*found).type) {
        log::error(kComponent, QStringLiteral("No status property found on page ") + pageId);
        throw NotionAPIError::of(NotionAPIError::Case::noStatusProperty);
    }
    const QString databaseId =
        page.parent && page.parent->databaseId ? *page.parent->databaseId : QString();
    const NotionProperty property = page.properties->value(*found);
    const QJsonObject value = co_await doneValue(databaseId, *found, property);
    const QJsonObject update{{QStringLiteral("properties"), QJsonObject{{*found, value}}}};
    co_await send(kPatch, path, update);
    log::info(kComponent, QStringLiteral("Marked page %1 as complete").arg(pageId));
}

QCoro::Task<QJsonObject> NotionAPIClient::doneValue(QString databaseId, QString name,
                                                    NotionProperty property)
{
    const QString type = *property.type;
    if (type == QLatin1String("checkbox"))
        co_return QJsonObject{{QStringLiteral("checkbox"), true}};
    if (type != QLatin1String("status") && type != QLatin1String("select")) {
        log::error(kComponent, QStringLiteral("Unsupported property type for status: ") + type);
        throw NotionAPIError::unsupportedPropertyType(type);
    }
    // The done value is one of the column's own options, which only its database lists:
    // writing a name it does not have would fail for a status and add a stray option to a
    // select.
    const QString what = QStringLiteral("Cannot read the options of \"%1\"").arg(name);
    if (!isValidId(databaseId)) {
        const NotionAPIError error =
            NotionAPIError::noDoneOption(what + QStringLiteral(": the page is in no database"));
        log::error(kComponent, error.errorDescription());
        throw error;
    }
    QByteArray reply;
    std::optional<NotionAPIError> refused;
    try {
        reply = co_await send(kGet, QStringLiteral("/databases/") + databaseId);
    } catch (const NotionAPIError& e) {
        refused = e.within(what);
    }
    if (refused) {
        log::error(kComponent, refused->errorDescription());
        throw *refused;
    }
    const QJsonObject schema = notionReply::object(reply)
                                   .value(QStringLiteral("properties"))
                                   .toObject()
                                   .value(name)
                                   .toObject()
                                   .value(type)
                                   .toObject();
    const std::optional<QString> done = doneOption(schema);
    if (!done) {
        const NotionAPIError error =
            NotionAPIError::noDoneOption(QStringLiteral("\"%1\" has no done option").arg(name));
        log::error(kComponent, error.errorDescription());
        throw error;
    }
    co_return QJsonObject{{type, QJsonObject{{QStringLiteral("name"), *done}}}};
}

} // namespace ovra
