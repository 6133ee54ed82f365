#pragma once

#include "Error.h"

namespace ovra {

/// A failed write of the connected accounts' cloud copy.
class SyncError : public Error
{
public:
    enum class Kind
    {
        /// The back end accepted an insert but returned no row.
        insertFailed
    };

    explicit SyncError(Kind kind)
        : Error(ErrorKind::Decode, QStringLiteral("Failed to insert account")), m_kind(kind)
    {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace ovra
