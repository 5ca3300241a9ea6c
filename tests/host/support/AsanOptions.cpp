// This executable exports its symbols like the host, so a loaded module's own copy of the
// platform layer is shadowed by ours. AddressSanitizer reports every such same-named global as an
// ODR violation; level 1 still reports the real ones, where the definitions differ in size.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=1";
}
#endif
