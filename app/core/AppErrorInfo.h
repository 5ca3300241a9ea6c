#pragma once

#include <QString>
#include <functional>
#include <optional>

// The plain-text diagnostic report that the error screens show and the user can copy.
class AppErrorInfo {
public:
    // What a screen knows beyond the error: the language the application shows.
    struct Context {
        // Throws when the language cannot be read.
        std::function<QString()> appLocale;
    };

    // Seven lines, each ended by a line break; eight with a context (its "App locale:" line).
    static QString collect(const QString& error, const std::optional<Context>& context = std::nullopt);
};
