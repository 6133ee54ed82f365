#include "DraftModification.h"

namespace ovra {

QString rawValue(DraftModification modification)
{
    switch (modification) {
    case DraftModification::shorter:
        return QStringLiteral("Make Shorter");
    case DraftModification::longer:
        return QStringLiteral("Make Longer");
    case DraftModification::moreFormal:
        return QStringLiteral("More Formal");
    case DraftModification::moreFriendly:
        return QStringLiteral("More Friendly");
    case DraftModification::addBullets:
        return QStringLiteral("Add Bullet Points");
    case DraftModification::simplify:
        return QStringLiteral("Simplify Language");
    }
    return {};
}

QString instruction(DraftModification modification)
{
    switch (modification) {
    case DraftModification::shorter:
        return QStringLiteral(
            "Make this reply shorter and more concise while keeping the key points.");
    case DraftModification::longer:
        return QStringLiteral("Expand this reply with more detail and elaboration.");
    case DraftModification::moreFormal:
        return QStringLiteral("Rewrite in a more formal, professional tone.");
    case DraftModification::moreFriendly:
        return QStringLiteral("Rewrite in a warmer, friendlier tone.");
    case DraftModification::addBullets:
        return QStringLiteral("Format key points as a bulleted list where appropriate.");
    case DraftModification::simplify:
        return QStringLiteral("Use simpler, clearer language that's easy to understand.");
    }
    return {};
}

std::optional<DraftModification> draftModificationFromRawValue(const QString& raw)
{
    for (DraftModification m : allDraftModifications()) {
        if (rawValue(m) == raw)
            return m;
    }
    return std::nullopt;
}

QList<DraftModification> allDraftModifications()
{
    return {DraftModification::shorter,    DraftModification::longer,
            DraftModification::moreFormal, DraftModification::moreFriendly,
            DraftModification::addBullets, DraftModification::simplify};
}

} // namespace ovra
