#pragma once

#include "ServiceAPIError.h"

namespace ovra {

/// Notion's replies fail with the cases every service shares, and a page that cannot be marked
/// done with noStatusProperty, unsupportedPropertyType or noDoneOption.
using NotionAPIError = ServiceAPIError;

} // namespace ovra
