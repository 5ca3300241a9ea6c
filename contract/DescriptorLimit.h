#pragma once

namespace contract {

// Every phone holds a descriptor in either server; the usual desktop soft limit of 1,024 is far
// below the hard one. Raises the soft limit of open descriptors to the hard limit, and answers
// the soft limit in force afterwards (0 when it cannot be read).
unsigned long long raiseDescriptorLimit();

} // namespace contract
