#pragma once

#include "ServiceAPIError.h"

namespace ovra {

/// Linear's replies fail with the cases every task service shares, GraphQL errors included.
using LinearAPIError = ServiceAPIError;

} // namespace ovra
