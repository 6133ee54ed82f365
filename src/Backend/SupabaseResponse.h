#pragma once

#include <QByteArray>

namespace ovra {

/// An answer of the back end: its status and body.
struct SupabaseResponse
{
    int status = 0;
    QByteArray body;

    bool ok() const { return status >= 200 && status < 300; }
};

} // namespace ovra
