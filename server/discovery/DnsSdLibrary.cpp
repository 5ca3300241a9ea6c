/*
 * Finds the DNS-SD functions at run time and returns either the full set or a reason in words.
 */
#include "server/discovery/DnsSdLibrary.h"

#include <dlfcn.h>

namespace discovery {

namespace {

template <typename Function> bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

} // namespace

std::string systemDnsSdLibrary() {
#ifdef __APPLE__
    return "/usr/lib/libSystem.B.dylib";
#else
    return "libdns_sd.so.1";
#endif
}

std::variant<DnsSdFunctions, std::string> loadDnsSd(const std::string& library) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() may return null, and then the library's name stands in for the reason.
        const char* error = ::dlerror();
        return "no DNS-SD library (" + (error ? std::string(error) : library) + ")";
    }
    DnsSdFunctions functions;
    // One missing function rejects the library, so callers can take a non-null registerService as
    // proof of the other three.
    if (!resolve(handle, "DNSServiceRegister", functions.registerService) ||
        !resolve(handle, "DNSServiceRefSockFD", functions.socketOf) ||
        !resolve(handle, "DNSServiceProcessResult", functions.processResult) ||
        !resolve(handle, "DNSServiceRefDeallocate", functions.deallocate)) {
        ::dlclose(handle);
        return library + " lacks the DNS-SD functions";
    }
    // The handle stays open because the returned pointers lead into the library.
    return functions;
}

} // namespace discovery
