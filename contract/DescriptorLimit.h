#pragma once

#include <functional>
#include <sys/resource.h>

namespace contract {

// Every phone holds a descriptor in either server; the usual desktop soft limit of 1,024 is far
// below the hard one. Raises the soft limit of open descriptors to the hard limit, and answers
// the soft limit in force afterwards (0 when it cannot be read). Where the system refuses the
// hard limit as a soft one (macOS answers an unlimited hard limit but caps descriptors per
// process), the soft limit becomes the largest value the system accepts.
unsigned long long raiseDescriptorLimit();

// The same over other get and set calls, for a test that plays another system.
using GetLimit = std::function<int(rlimit&)>;
using SetLimit = std::function<int(const rlimit&)>;
unsigned long long raiseDescriptorLimit(const GetLimit& get, const SetLimit& set);

} // namespace contract
