#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// A one-tap rewrite of a draft; the raw value is the label of its chip.
enum class DraftModification
{
    shorter,
    longer,
    moreFormal,
    moreFriendly,
    addBullets,
    simplify,
};

QString rawValue(DraftModification modification);
/// The instruction the rewrite request carries.
QString instruction(DraftModification modification);
std::optional<DraftModification> draftModificationFromRawValue(const QString& raw);
/// Every case in chip order.
QList<DraftModification> allDraftModifications();

} // namespace ovra
