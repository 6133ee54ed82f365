#pragma once

#include "ServiceAPIError.h"

namespace ovra {

/// Graph's replies fail with the cases every service shares, by their HTTP status.
using MicrosoftAPIError = ServiceAPIError;

} // namespace ovra
