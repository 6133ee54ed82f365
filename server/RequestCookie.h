#pragma once

#include <QByteArray>

namespace ovra::server {

/// The value of the cookie `name` in a request's Cookie header, or empty.
QByteArray requestCookie(const QByteArray& header, const QByteArray& name);

} // namespace ovra::server
