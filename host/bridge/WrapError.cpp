/*
 * Translates failures in two directions: wrapError turns a caught exception into the list the
 * bridge sends, and throwFailure turns a Failure into an exception. A BridgeError keeps its own
 * list; other exceptions are described by text, type and stack.
 */
#include "host/bridge/WrapError.h"

#include "platform/BridgeError.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

namespace {

QString typeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    // The raw type name stands in when demangling fails.
    return QString::fromUtf8(status == 0 ? readable.get() : type.name());
}

QString stackTrace() {
    void* frames[64];
    const int count = backtrace(frames, std::size(frames));
    // backtrace_symbols returns a single allocation, so one free releases all the strings. If it
    // returns null, the trace is an empty list.
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    MessageValue::List lines;
    for (int i = 0; symbols && i < count; ++i)
        lines.emplace_back(QString::fromUtf8(symbols.get()[i]));
    return QStringLiteral("Stacktrace: ") + MessageValue(lines).toString();
}

MessageValue otherError(const QString& text, const std::type_info& type) {
    return MessageValue::list({text, typeName(type), stackTrace()});
}

} // namespace

namespace host {

MessageValue wrapError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const BridgeError& bridgeError) {
        return bridgeError.toList();
    } catch (const std::exception& exception) {
        return otherError(QString::fromUtf8(exception.what()), typeid(exception));
    } catch (...) {
        // No object is at hand here, so the runtime supplies the type: a thrown 5 is reported as
        // "int".
        return otherError(QStringLiteral("unknown error"), *abi::__cxa_current_exception_type());
    }
}

void throwFailure(const Failure& failure) {
    if (!failure.systemError)
        throw std::runtime_error(failure.reason.toStdString());
    // systemFailure worded the reason "{subject}: {message}"; the error words it again alike.
    QString subject = failure.reason;
    const QString message = QStringLiteral(": ") + QString::fromStdString(failure.systemError.message());
    // std::system_error appends the message itself. "a.txt: Permission denied" is cut to "a.txt"
    // here, or the message would appear twice.
    if (subject.endsWith(message))
        subject.chop(message.size());
    throw std::system_error(failure.systemError, subject.toStdString());
}

} // namespace host
