#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <chrono>
#include <vector>

// The delays to choose from side by side, as wide as it is given: "Off", "10 s", "30 s",
// "60 s". The chosen one sits on a raised accent-coloured knob. Disabled, it shows the choice
// faded and takes no clicks.
class DelaySegment : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    DelaySegment(std::vector<std::chrono::seconds> choices, std::chrono::seconds delay,
                 QWidget* parent = nullptr);

    std::chrono::seconds delay() const { return _delay; }
    void setDelay(std::chrono::seconds delay);
    const std::vector<std::chrono::seconds>& choices() const { return _choices; }
    QRect optionRect(std::size_t index) const;
    // The option's label in the current language.
    static QString label(std::chrono::seconds delay);

    QSize sizeHint() const override;

Q_SIGNALS:
    // A click on an option other than the one shown.
    void delayChosen(std::chrono::seconds delay);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::vector<std::chrono::seconds> _choices;
    std::chrono::seconds _delay;
};
