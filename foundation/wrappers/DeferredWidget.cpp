#include "foundation/wrappers/DeferredWidget.h"

#include <QEvent>
#include <QVBoxLayout>

DeferredWidget::DeferredWidget(Build build, QWidget* parent)
    : QWidget(parent)
    , _build(std::move(build)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QWidget* DeferredWidget::content() {
    if (!_content && _build) {
        _content = std::exchange(_build, nullptr)();
        layout()->addWidget(_content);
        if (isVisible()) {
            // Shown with us, and laid out now rather than in a later turn of the event loop:
            // the window is mapped only after its children's show events.
            _content->show();
            layout()->activate();
        }
        Q_EMIT built(_content);
    }
    return _content;
}

// Not the polish event: Qt polishes a new widget in a later turn of the event loop whether it is
// shown or not.
bool DeferredWidget::event(QEvent* event) {
    if (event->type() == QEvent::Show)
        content();
    return QWidget::event(event);
}
