#pragma once

#include <QByteArray>

namespace ovra::server {

/// The rest of an answer's body, made a piece at a time as its client takes the earlier ones,
/// so what the server holds for it stays small however long it is.
class BodyPieces
{
public:
    virtual ~BodyPieces() = default;

    /// The next piece; empty once there is none.
    virtual QByteArray next() = 0;
    /// Bytes held to make the pieces left.
    virtual qint64 holds() const = 0;
};

} // namespace ovra::server
