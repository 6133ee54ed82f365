#pragma once

#include <QStringList>

namespace ovra {

/// What a step of the sign-out wipe could not remove, in the user's words ("mail passwords"),
/// by where it is left: the keyring (which the user can unlock) or Ovra's own files.
struct WipeResult
{
    QStringList keyringKept;
    QStringList filesKept;

    static WipeResult keyring(bool cleared, const QString& what)
    {
        return cleared ? WipeResult{} : WipeResult{{what}, {}};
    }
    static WipeResult files(bool cleared, const QString& what)
    {
        return cleared ? WipeResult{} : WipeResult{{}, {what}};
    }

    bool cleared() const { return keyringKept.isEmpty() && filesKept.isEmpty(); }

    WipeResult& operator+=(const WipeResult& other)
    {
        keyringKept += other.keyringKept;
        filesKept += other.filesKept;
        return *this;
    }
    bool operator==(const WipeResult&) const = default;
};

} // namespace ovra
