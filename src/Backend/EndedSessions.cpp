#include "EndedSessions.h"

#include "Crypto.h"
#include "UserDefaults.h"

namespace ovra {

QStringList EndedSessions::marks() const
{
    const auto text = m_defaults.string(kKey);
    if (!text || text->isEmpty())
        return {};
    return text->split(u',');
}

QString EndedSessions::markOf(const QString& refreshToken)
{
    return QString::fromLatin1(Crypto::sha256(refreshToken.toUtf8()).toHex());
}

bool EndedSessions::contains(const QString& refreshToken) const
{
    return marks().contains(markOf(refreshToken));
}

void EndedSessions::add(const QStringList& refreshTokens)
{
    QStringList kept = marks();
    for (const QString& token : refreshTokens) {
        const QString mark = markOf(token);
        if (!kept.contains(mark))
            kept.append(mark);
    }
    write(kept);
}

void EndedSessions::forget(const QStringList& marks)
{
    QStringList kept = this->marks();
    for (const QString& mark : marks)
        kept.removeAll(mark);
    write(kept);
}

void EndedSessions::keepOnly(const QString& refreshToken)
{
    const QStringList kept = marks();
    const QString mark = markOf(refreshToken);
    write(kept.contains(mark) ? QStringList{mark} : QStringList{});
}

void EndedSessions::write(const QStringList& marks)
{
    if (marks == this->marks())
        return;
    m_defaults.tryTransaction(QStringLiteral("the sessions signed out"), [&] {
        if (marks.isEmpty())
            m_defaults.remove(kKey);
        else
            m_defaults.setString(kKey, marks.join(u','));
    });
}

} // namespace ovra
