#pragma once

#include <QString>
#include <exception>

namespace ovra {

/// An exception's text for log lines: what(), or "unknown error" for what is no std::exception.
QString exceptionText(const std::exception_ptr& error);

} // namespace ovra
