#pragma once

#include <stdexcept>

namespace ovra {

/// A failed write of the connected accounts' cloud copy.
class SyncError : public std::runtime_error
{
public:
    enum class Kind
    {
        /// The back end accepted an insert but returned no row.
        insertFailed
    };

    explicit SyncError(Kind kind) : std::runtime_error("Failed to insert account"), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace ovra
