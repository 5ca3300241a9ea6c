#include "contract/DescriptorLimit.h"

namespace contract {

namespace {

// Above any per-process descriptor cap a system sets; where the hard limit is unlimited, the
// search for the largest accepted soft limit starts here.
constexpr rlim_t kSearchCeiling = rlim_t(1) << 30;

} // namespace

unsigned long long raiseDescriptorLimit() {
    return raiseDescriptorLimit([](rlimit& limit) { return ::getrlimit(RLIMIT_NOFILE, &limit); },
                                [](const rlimit& limit) { return ::setrlimit(RLIMIT_NOFILE, &limit); });
}

unsigned long long raiseDescriptorLimit(const GetLimit& get, const SetLimit& set) {
    rlimit limit{};
    if (get(limit) != 0)
        return 0;
    if (limit.rlim_cur >= limit.rlim_max)
        return static_cast<unsigned long long>(limit.rlim_cur);
    auto accepts = [&](rlim_t soft) {
        rlimit raised = limit;
        raised.rlim_cur = soft;
        return set(raised) == 0;
    };
    if (accepts(limit.rlim_max))
        return static_cast<unsigned long long>(limit.rlim_max);
    // Refused: find the largest soft limit between the current one and the hard one that the
    // system takes. The last value taken is the largest, and it stays in force.
    rlim_t low = limit.rlim_cur;
    rlim_t high = limit.rlim_max == RLIM_INFINITY ? kSearchCeiling : limit.rlim_max;
    while (low < high) {
        const rlim_t middle = low + (high - low + 1) / 2;
        if (accepts(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return static_cast<unsigned long long>(low);
}

} // namespace contract
