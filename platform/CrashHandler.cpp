/*
 * Prepares for a crash in advance and writes the report from inside the signal handler. install()
 * does the work that needs Qt or the heap: it creates the folder, copies its path and the header
 * into static buffers and registers the handlers. onFatalSignal() reads those buffers, formats
 * numbers by hand, writes with plain system calls and raises the signal again. The `installed`
 * flag keeps the saved earlier handlers from being overwritten by a second install().
 */
#include "platform/CrashHandler.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array kSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kPathCapacity = 4096;
constexpr std::size_t kHeaderCapacity = 2048;
constexpr std::size_t kAltStackSize = 64 * 1024;

// Filled before the handlers go in; the handler only reads them.
char reportDirectory[kPathCapacity];
char reportHeader[kHeaderCapacity];
// Entry i holds the earlier action of kSignals[i]; both loops rely on this pairing.
struct sigaction previous[kSignals.size()];
bool installed = false;
alignas(16) char alternateStack[kAltStackSize];

// Decimal digits of `value` into `out`; returns the count.
std::size_t formatUnsigned(unsigned long long value, char* out) {
    // An unsigned 64-bit value has at most 20 digits. They come out lowest first, so 305 is stored
    // as 5, 0, 3 and reversed below.
    char digits[24];
    std::size_t count = 0;
    // The body runs at least once, so zero gives "0".
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return count;
}

void writeText(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    // write() may take only part of the text, so the loop goes on from where it stopped; an error
    // ends it, as nothing more can be done here.
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= std::size_t(written);
    }
}

void writeNumber(int fd, unsigned long long value) {
    char text[24];
    text[formatUnsigned(value, text)] = '\0';
    writeText(fd, text);
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void onFatalSignal(int signal) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);

    // The 64 extra bytes hold the file name: "/crash-" (7), two numbers of up to 20 digits, a dash
    // and ".txt" with its terminator (5), 53 in all.
    char path[kPathCapacity + 64];
    std::size_t length = std::strlen(reportDirectory);
    std::memcpy(path, reportDirectory, length);
    std::memcpy(path + length, "/crash-", 7);
    length += 7;
    length += formatUnsigned((unsigned long long)now.tv_sec, path + length);
    path[length++] = '-';
    length += formatUnsigned((unsigned long long)::getpid(), path + length);
    // Five bytes, so the terminating zero is copied too.
    std::memcpy(path + length, ".txt", 5);

    // O_NOFOLLOW refuses a symbolic link at this path, and 0600 lets only the owner read the
    // report. When opening fails, the report is skipped but the signal is still raised below.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        writeText(fd, reportHeader);
        writeText(fd, "Signal: ");
        writeText(fd, signalName(signal));
        writeText(fd, " (");
        writeNumber(fd, (unsigned long long)signal);
        writeText(fd, ")\nTime: ");
        writeNumber(fd, (unsigned long long)now.tv_sec);
        writeText(fd, " seconds since 1970 (UTC)\nProcess: ");
        writeNumber(fd, (unsigned long long)::getpid());
        writeText(fd, "\nStack:\n");
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }

    // Let the signal end the process as it would have without us.
    struct sigaction fallback {};
    // The signal is blocked while its own handler runs, so the raised one waits and takes this
    // default action once the handler returns.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// Cuts the text to capacity - 1 bytes so the terminator always fits: a header keeps at most 2047
// bytes.
void copyInto(char* target, std::size_t capacity, const QByteArray& text) {
    const std::size_t length = std::min<std::size_t>(std::size_t(text.size()), capacity - 1);
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

} // namespace

bool CrashHandler::install(const QString& reportDir, const QString& header) {
    if (!QDir().mkpath(reportDir))
        return false;
    const QByteArray dir = QFile::encodeName(QDir(reportDir).absolutePath());
    // A path that is too long is refused, not cut, because a cut path would name another folder.
    // The longest accepted is 4095 bytes plus the terminator.
    if (std::size_t(dir.size()) >= kPathCapacity)
        return false;
    copyInto(reportDirectory, kPathCapacity, dir);
    QByteArray text = header.toUtf8();
    // Ends the header's last line so that "Signal:" starts its own.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    copyInto(reportHeader, kHeaderCapacity, text);
    // The buffers are already replaced by now. Registering again would save our own handler in
    // `previous`, and uninstall() could not bring back the earlier ones.
    if (installed)
        return true;

    // backtrace loads its unwinder on first use, which is not safe inside a handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    // A stack overflow leaves no stack for the handler; it runs on its own.
    stack_t stack{};
    // An alternate stack belongs to the thread that sets it, here the one calling install(). The
    // buffer is static because it must outlive this call.
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // Without this flag the handler would run on the ordinary stack, even when that one is
    // exhausted.
    action.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &previous[i]);
    installed = true;
    return true;
}

void CrashHandler::uninstall() {
    if (!installed)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    installed = false;
}

bool CrashHandler::isInstalled() {
    return installed;
}

QString CrashHandler::defaultReportDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/crash_reports");
}
