#pragma once

#include "platform/Result.h"

namespace host {

// The host's own preference ("shouldStartHidden") that could not be written: said on the
// console. The operation that wrote it has done its work all the same, so it does not fail.
void warnIfNotSaved(const Result<void>& saved);

} // namespace host
