// The application library's entry, called by the host with its engine once the main window and
// the bridge are in place.
#include "platform/HostEngine.h"

#include <QtGlobal>
#include <cstdio>
#include <type_traits>

namespace {

// The engine lives as long as the process; the application reaches the host through it.
HostEngine* hostEngine = nullptr;

} // namespace

extern "C" Q_DECL_EXPORT void halvane_app_main(HostEngine* engine) {
    hostEngine = engine;
    // The start-up sequence begins here; for now the library reports that it runs.
    std::printf("🚀 App started with args: [%s]\n",
                qPrintable(hostEngine->arguments().join(QStringLiteral(", "))));
    std::fflush(stdout);
}

static_assert(std::is_same_v<decltype(&halvane_app_main), HalvaneAppMain>);
