#include "WriteBound.h"

#include "RestError.h"
#include "RowCodec.h"

#include <QJsonDocument>
#include <utility>

namespace ovra::server {

namespace {
QString sizeText(qint64 bytes)
{
    if (bytes % (1 << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes % (1 << 10) == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}
} // namespace

WriteBound::WriteBound(qint64 limit, bool answerRows, QStringList select)
    : m_limit(limit), m_answerRows(answerRows), m_select(std::move(select))
{}

void WriteBound::read(qint64 heldBytes)
{
    count(heldBytes);
}

void WriteBound::answer(const QJsonObject& row)
{
    ++m_answered;
    if (!m_answerRows)
        return;
    const QByteArray text =
        QJsonDocument(RowCodec::project(row, m_select)).toJson(QJsonDocument::Compact);
    // The answer's text grows by doubling, so it may take twice its size.
    count(2 * (text.size() + 1));
    if (m_answered > 1)
        m_rows += ',';
    m_rows += text;
}

QByteArray WriteBound::onlyRow() const
{
    return m_rows.mid(1);
}

QByteArray WriteBound::takeRows()
{
    m_rows += ']';
    return std::exchange(m_rows, QByteArray());
}

void WriteBound::count(qint64 bytes)
{
    m_held += bytes;
    if (m_held <= m_limit)
        return;
    // PostgreSQL's class 54, "program limit exceeded", which the hosted REST layer answers 413.
    throw RestError(
        413, "54000",
        QStringLiteral("The write would hold more than %1 of rows").arg(sizeText(m_limit)),
        QStringLiteral("One write holds the rows it touches, as it finds and as it "
                       "leaves them, and the rows it answers with; nothing was "
                       "written."),
        QStringLiteral("Write fewer or smaller rows at a time."));
}

} // namespace ovra::server
