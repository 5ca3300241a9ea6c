#pragma once

#include <QList>
#include <QWidget>

// The dialog's buttons centred on one line, each on a line of its own (full width) when the line
// is too narrow for all of them.
class DialogButtonRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;

    explicit DialogButtonRow(QWidget* parent = nullptr);

    void addButton(QWidget* button);
    // Whether the buttons take one line at `width`.
    bool fitsOnOneLine(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange();
    QList<QWidget*> shown() const;

    QList<QWidget*> _buttons;
};
