#include "HeldItemIndex.h"

#include "Json.h"

#include <QSet>
#include <QStringMatcher>
#include <algorithm>

namespace ovra {
namespace {

struct Signature
{
    quint64 characters = 0;
    quint64 pairs = 0;

    void add(const QString& text)
    {
        char16_t previous = 0;
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            characters |= quint64(1) << (code % 64);
            if (previous)
                pairs |= quint64(1) << ((previous * 31u + code) % 64);
            previous = code;
        }
    }

    bool within(const HeldItemIndex::Item& item) const
    {
        return (item.characters & characters) == characters && (item.pairs & pairs) == pairs;
    }
};

HeldItemIndex::Item fromSignal(const Signal& s)
{
    HeldItemIndex::Item item{s.key, s.title, s.snippet, s.url, s.timestamp, {}, {}, {}};
    item.foldedParticipants.reserve(s.participants.size());
    for (const QString& p : s.participants)
        item.foldedParticipants.append(p.toCaseFolded());
    return item;
}

HeldItemIndex::Item fromDecision(const Decision& d)
{
    HeldItemIndex::Item item{
        d.key, d.signalTitle, d.signalSnippet, std::nullopt, d.timestamp, {}, {}, {}};
    for (const QString& p : d.participants)
        item.foldedParticipants.append(p.toCaseFolded());
    return item;
}

} // namespace

HeldItemIndex HeldItemIndex::build(const QList<QByteArray>& caches,
                                   const QList<Decision>& decisions)
{
    HeldItemIndex index;
    QSet<QString> seen;
    const auto add = [&](Item item) {
        const QString id = item.key.stableString();
        if (seen.contains(id))
            return;
        seen.insert(id);
        item.foldedTitle = item.title.toCaseFolded();
        if (item.snippet)
            item.foldedSnippet = item.snippet->toCaseFolded();
        Signature signature;
        signature.add(item.foldedTitle);
        signature.add(item.foldedSnippet);
        for (const QString& p : std::as_const(item.foldedParticipants))
            signature.add(p);
        item.characters = signature.characters;
        item.pairs = signature.pairs;
        index.m_items.push_back(std::move(item));
    };
    for (const QByteArray& cache : caches) {
        QList<Signal> signalList;
        try {
            signalList = Signal::listFromJson(json::parseArray(cache));
        } catch (const DecodeError&) {
            continue;
        }
        for (const Signal& s : signalList)
            add(fromSignal(s));
    }
    for (const Decision& d : decisions)
        add(fromDecision(d));
    std::stable_sort(index.m_items.begin(), index.m_items.end(),
                     [](const Item& a, const Item& b) { return a.timestamp > b.timestamp; });
    return index;
}

std::vector<qsizetype> HeldItemIndex::search(const QString& query, qsizetype limit) const
{
    std::vector<qsizetype> found;
    if (query.isEmpty())
        return found;
    const QString folded = query.toCaseFolded();
    Signature wanted;
    wanted.add(folded);
    const QStringMatcher matcher(folded, Qt::CaseSensitive);
    const auto holds = [&](const QString& text) { return matcher.indexIn(text) >= 0; };
    for (qsizetype i = 0; i < qsizetype(m_items.size()) && qsizetype(found.size()) < limit; ++i) {
        const Item& item = m_items[size_t(i)];
        if (!wanted.within(item))
            continue;
        if (holds(item.foldedTitle) || holds(item.foldedSnippet) ||
            std::any_of(item.foldedParticipants.begin(), item.foldedParticipants.end(), holds))
            found.push_back(i);
    }
    return found;
}

} // namespace ovra
