#pragma once

#include <QWidget>
#include <functional>
#include <vector>

// Wraps a child in several wrappers at once. The last wrapper wraps the child first, so the first
// wrapper's widget ends up outermost: {A, B} around C gives A(B(C)). The result fills this widget.
class MultiWrapper : public QWidget {
    Q_OBJECT
public:
    // Takes the widget to wrap and returns the widget that now holds it.
    using Wrapper = std::function<QWidget*(QWidget* child)>;

    MultiWrapper(std::vector<Wrapper> wrappers, QWidget* child, QWidget* parent = nullptr);

    // The same composition without the extra widget around it.
    static QWidget* compose(const std::vector<Wrapper>& wrappers, QWidget* child);

    // The first wrapper's widget (the child itself when there are no wrappers).
    QWidget* outermost() const { return _outermost; }

private:
    QWidget* _outermost;
};
