// Halvane Desktop: owns the process and the application object, loads the application library
// from the bundle and starts it in the main window.
#include "host/AppDelegate.h"
#include "host/AppLibrary.h"
#include "host/MainWindow.h"
#include "host/TerminationSignalWatcher.h"
#include "host/ThisSystem.h"

#include <QApplication>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
// App's own copy of the platform layer is shadowed by ours on purpose (the executable exports its
// symbols). AddressSanitizer reports every such same-named global as an ODR violation; level 1
// still reports the real ones, where the definitions differ in size.
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=1";
}
#endif

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("halvane.app"));
    QCoreApplication::setApplicationName(QStringLiteral("Halvane Desktop"));
    // Desktops match the window to the installed entry by this name (its icon, its grouping).
    QGuiApplication::setDesktopFileName(QStringLiteral("halvane-desktop"));

    host::AppLibrary appLibrary(host::AppLibrary::bundledPath(QStringLiteral(HALVANE_APP_LIBRARY_FILE)));
    if (!appLibrary.load()) {
        std::fprintf(stderr, "Halvane Desktop: cannot load the application library: %s\n",
                     qPrintable(appLibrary.errorString()));
        return 1;
    }

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    host::ThisSystem system;
    host::AppDelegate delegate(system.application(), system.preferences(), arguments);
    host::TerminationSignalWatcher terminationSignal;
    QObject::connect(&terminationSignal, &host::TerminationSignalWatcher::terminationRequested, &delegate,
                     &host::AppDelegate::systemWillTerminate);

    host::HostFacilities facilities = system.facilities();
#ifdef HALVANE_RECORDER_PROGRAM
    // The test build: every power program is the recorder.
#ifdef Q_OS_MACOS
    facilities.programs = host::SystemPrograms::macOSForm(QStringLiteral(HALVANE_RECORDER_PROGRAM),
                                                          QStringLiteral(HALVANE_RECORDER_PROGRAM));
#else
    facilities.programs = host::SystemPrograms::linuxForm(QStringLiteral(HALVANE_RECORDER_PROGRAM));
#endif
#endif

    const HalvaneAppMain appMain = appLibrary.entry();
    host::MainWindow window(
        delegate, std::move(facilities), [appMain](HostEngine& engine) { appMain(&engine); }, arguments);
    delegate.applicationDidFinishLaunching();
    return application.exec();
}
