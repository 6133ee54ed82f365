#pragma once

#include "ServiceAPIError.h"

namespace ovra {

/// Todoist's replies fail with the cases every task service shares.
using TodoistAPIError = ServiceAPIError;

} // namespace ovra
