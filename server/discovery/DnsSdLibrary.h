#pragma once

#include <dns_sd.h>
#include <string>
#include <variant>

namespace discovery {

// The DNS-SD functions the announcement uses. The daemon takes them from the system's library
// at run time, so it starts and serves phones where no DNS-SD library is installed.
struct DnsSdFunctions {
    decltype(&DNSServiceRegister) registerService = nullptr;
    decltype(&DNSServiceRefSockFD) socketOf = nullptr;
    decltype(&DNSServiceProcessResult) processResult = nullptr;
    decltype(&DNSServiceRefDeallocate) deallocate = nullptr;
};

// The system's library: Avahi's compatibility library on Linux, the system library on macOS.
std::string systemDnsSdLibrary();

// Loads the library and its functions for the life of the process; the reason in words when it
// cannot.
std::variant<DnsSdFunctions, std::string> loadDnsSd(const std::string& library);

} // namespace discovery
