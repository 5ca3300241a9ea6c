#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <utility>

// Builds one part of a screen. When its construction throws, the error goes to ErrorHandler
// and an ErrorWidgetScreen takes the part's place, so the rest of the screen keeps working.
// `W` takes its parent as the last constructor argument.
template <typename W, typename... Args> QWidget* buildGuarded(QWidget* parent, Args&&... args);

namespace guardedWidget {

// The support address the replacement screens show; empty until the start-up reads it.
void setSupportEmail(const QString& email);
QWidget* replacementFor(std::exception_ptr error, QWidget* parent);

} // namespace guardedWidget

template <typename W, typename... Args> QWidget* buildGuarded(QWidget* parent, Args&&... args) {
    try {
        return new W(std::forward<Args>(args)..., parent);
    } catch (...) {
        return guardedWidget::replacementFor(std::current_exception(), parent);
    }
}
