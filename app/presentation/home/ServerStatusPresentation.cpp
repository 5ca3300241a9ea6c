#include "app/presentation/home/ServerStatusPresentation.h"

namespace {

const QColor kRed(0xE5, 0x39, 0x35);
const QColor kOrange(0xFF, 0xA7, 0x26);
const QColor kGreen(0x4C, 0xAF, 0x50);

// The error status has no text of its own: it reads as stopped. The port stays editable, so a
// port another program holds can be left for another.
const ServerStatusPresentation kStopped{kRed, "status.serverStopped", "server.startServer", true, false, true,
                                        false};
const ServerStatusPresentation kStarting{kOrange, "status.starting", "server.startServer", false, true, false,
                                         false};
const ServerStatusPresentation kRunning{
    kGreen, "status.serverRunning", "server.stopServer", true, false, true, true};
const ServerStatusPresentation kStopping{kOrange, "status.stopping", "server.stopServer", false, true, false,
                                         false};
const ServerStatusPresentation kError{kRed, "status.serverStopped", "server.startServer", true, false, true,
                                      false};

} // namespace

const ServerStatusPresentation& ServerStatusPresentation::of(ServerStatus status) {
    switch (status) {
    case ServerStatus::stopped:
        return kStopped;
    case ServerStatus::starting:
        return kStarting;
    case ServerStatus::running:
        return kRunning;
    case ServerStatus::stopping:
        return kStopping;
    case ServerStatus::error:
        return kError;
    }
    return kStopped;
}
