#pragma once

#include "ServiceAPIError.h"

namespace ovra {

/// TickTick's replies fail with the cases every task service shares.
using TickTickAPIError = ServiceAPIError;

} // namespace ovra
