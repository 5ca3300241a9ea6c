#pragma once

#include <QString>

// Writes a report file when the process dies of a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), then lets the signal end the process as it would have. Everything the handler needs
// is prepared at installation, so the handler itself only makes async-signal-safe calls.
// Reports are named crash-<seconds since 1970>-<pid>.txt.
class CrashHandler {
public:
    // Installs the handlers for the process; later calls replace the folder and the text.
    // Returns false when the folder cannot be created.
    static bool install(const QString& reportDir, const QString& header);
    // Restores the handlers that were there before `install`.
    static void uninstall();
    static bool isInstalled();

    // <user's data folder>/crash_reports.
    static QString defaultReportDir();
};
