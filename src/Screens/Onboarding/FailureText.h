#pragma once

#include <QString>
#include <exception>

namespace ovra::failureText {

/// The user-facing description of a failed back-end call.
QString description(const std::exception& error);
/// The same with e-mail addresses masked, for log lines.
QString loggable(const std::exception& error);

} // namespace ovra::failureText
