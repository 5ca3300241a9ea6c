/*
 * Makes text safe to embed as data in shell commands and AppleScript source. The functions keep no
 * state and escape for one language each, so a shell command placed inside a script is quoted for
 * the shell first and for AppleScript last.
 */
#include "app/services/system/ShellQuoting.h"

#include <algorithm>

QString shellQuoted(const QString& word) {
    QString quoted = word;
    // The replacement closes the quotes, adds an escaped quote and opens them again: it's becomes
    // 'it'\''s'.
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString shellProgram(const QString& program) {
    const auto literal = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               QStringView(u"/._-+").contains(c);
    };
    // all_of is true for an empty range, so without the first test an empty program would vanish
    // from the command instead of becoming ''.
    if (!program.isEmpty() && std::all_of(program.begin(), program.end(), literal))
        return program;
    return shellQuoted(program);
}

QString appleScriptString(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            escaped += u'\\';
        escaped += c;
    }
    return u'"' + escaped + u'"';
}
