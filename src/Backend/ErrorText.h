#pragma once

#include <QString>
#include <exception>

namespace ovra {

/// The text shown to the user for a failure of a back-end flow.
QString errorDescription(const std::exception& e);
/// The same text fit for a log line (e-mail addresses masked).
QString loggableError(const std::exception& e);

} // namespace ovra
