#pragma once

#include <QtGlobal>

// Every OS-specific step has a macOS form and a Linux form. Both compile everywhere and tests
// build either one explicitly; the form in force is the OS the binary runs on, asked here and
// nowhere else. Each side picks its forms in one file (app/services/system/SystemForms.cpp,
// host/ThisSystem.cpp) by switching on an OsForm.
enum class OsForm { macOS, Linux };

constexpr OsForm thisOsForm() {
#ifdef Q_OS_MACOS
    return OsForm::macOS;
#else
    return OsForm::Linux;
#endif
}
