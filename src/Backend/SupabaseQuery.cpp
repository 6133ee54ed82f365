#include "SupabaseQuery.h"

#include "SupabaseClient.h"
#include "SupabaseError.h"

#include <QJsonDocument>

namespace ovra {

SupabaseQuery::SupabaseQuery(SupabaseClient& client, QString table) : m_client(&client)
{
    m_request.table = std::move(table);
}

SupabaseQuery& SupabaseQuery::select(const QString& columns)
{
    m_request.columns = columns;
    return *this;
}

SupabaseQuery& SupabaseQuery::insert(const QJsonValue& rows)
{
    m_request.method = Method::Insert;
    m_request.body = rows;
    return *this;
}

SupabaseQuery& SupabaseQuery::upsert(const QJsonValue& rows, const QString& onConflict)
{
    m_request.method = Method::Upsert;
    m_request.body = rows;
    m_request.onConflict = onConflict;
    return *this;
}

SupabaseQuery& SupabaseQuery::update(const QJsonObject& values)
{
    m_request.method = Method::Update;
    m_request.body = values;
    return *this;
}

SupabaseQuery& SupabaseQuery::remove()
{
    m_request.method = Method::Delete;
    return *this;
}

SupabaseQuery& SupabaseQuery::eq(const QString& column, const QString& value)
{
    m_request.filters.append({column, QStringLiteral("eq.") + value});
    return *this;
}

QCoro::Task<QJsonArray> SupabaseQuery::execute() const
{
    // The request is copied into the coroutine so a temporary query may be awaited later.
    return run(m_client, m_request);
}

QCoro::Task<QJsonArray> SupabaseQuery::run(SupabaseClient* client, Request request)
{
    QList<QPair<QString, QString>> query;
    if (request.columns)
        query.append({QStringLiteral("select"), *request.columns});
    if (!request.onConflict.isEmpty())
        query.append({QStringLiteral("on_conflict"), request.onConflict});
    query.append(request.filters);

    QByteArray method = "GET";
    QByteArrayList prefer;
    switch (request.method) {
    case Method::Read:
        break;
    case Method::Upsert:
        prefer.append("resolution=merge-duplicates");
        [[fallthrough]];
    case Method::Insert:
        method = "POST";
        break;
    case Method::Update:
        method = "PATCH";
        break;
    case Method::Delete:
        method = "DELETE";
        break;
    }
    if (request.method != Method::Read)
        prefer.append(request.columns ? "return=representation" : "return=minimal");

    SupabaseClient::Headers headers{{"Accept", "application/json"}};
    QByteArray body;
    if (!request.body.isUndefined() && !request.body.isNull()) {
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        body = request.body.isArray()
                   ? QJsonDocument(request.body.toArray()).toJson(QJsonDocument::Compact)
                   : QJsonDocument(request.body.toObject()).toJson(QJsonDocument::Compact);
    }
    if (!prefer.isEmpty())
        headers.append(qMakePair(QByteArray("Prefer"), prefer.join(',')));

    const QUrl url = client->endpoint(
        QStringLiteral("rest/v1/") + HttpClient::pathSegment(request.table), query);
    const auto response = co_await client->sendAsUser(method, url, headers, body);
    if (!response.ok())
        throw SupabaseError::fromResponse(response.status, response.body);
    if (response.body.trimmed().isEmpty())
        co_return QJsonArray{};
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw SupabaseError(SupabaseError::Kind::Decode, response.status, {},
                            QStringLiteral("Unreadable answer: ") + parseError.errorString());
    if (doc.isObject())
        co_return QJsonArray{doc.object()};
    co_return doc.array();
}

} // namespace ovra
