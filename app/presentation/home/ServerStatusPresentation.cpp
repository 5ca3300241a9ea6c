#include "app/presentation/home/ServerStatusPresentation.h"

#include "foundation/theme/AppTheme.h"

namespace {

const QColor kRed(0xE5, 0x39, 0x35);
const QColor kOrange(0xFF, 0xA7, 0x26);
const QColor kGreen(0x4C, 0xAF, 0x50);
// On the light card the three are too pale for text (2.8, 1.9 and 4.2 to 1); on the dark card
// only the red is (3.1 to 1).
const QColor kRedOnLight(0xE1, 0x21, 0x1D);
const QColor kOrangeOnLight(0xA7, 0x63, 0x00);
const QColor kGreenOnLight(0x39, 0x82, 0x3C);
const QColor kRedOnDark(0xED, 0x77, 0x74);

// The error status has no text of its own: it reads as stopped. The port stays editable, so a
// port another program holds can be left for another.
const ServerStatusPresentation kStopped{
    kRed, kRedOnLight, kRedOnDark, "status.serverStopped", "server.startServer", true, false, true, false};
const ServerStatusPresentation kStarting{
    kOrange, kOrangeOnLight, kOrange, "status.starting", "server.startServer", false, true, false, false};
const ServerStatusPresentation kRunning{
    kGreen, kGreenOnLight, kGreen, "status.serverRunning", "server.stopServer", true, false, true, true};
const ServerStatusPresentation kStopping{
    kOrange, kOrangeOnLight, kOrange, "status.stopping", "server.stopServer", false, true, false, false};
const ServerStatusPresentation kError{
    kRed, kRedOnLight, kRedOnDark, "status.serverStopped", "server.startServer", true, false, true, false};

} // namespace

QColor ServerStatusPresentation::textColor(const AppTheme& theme) const {
    return theme.isDark() ? darkText : lightText;
}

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
