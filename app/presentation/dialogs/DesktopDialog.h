#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class DialogButtonRow;
class Overlay;
class ZaqButton;
class ZaqTextButton;

// The frame of every dialog: an accent bar 8 high, the icon in a tinted disc, the bold title, the
// content, then the filled primary button and an optional text button. As wide as its longest
// unwrapped line asks, from 300 to 420, and only as high as its content. Shown inside the window
// on the overlay; a press on a button (or the next-answer hook) runs that button's action and
// closes the dialog with that choice. Escape closes it dismissed, the choice that changes nothing,
// even where a click outside does not.
class DesktopDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 300;
    static constexpr int kMaxWidth = 420;
    static constexpr int kDiscSize = 64;
    static constexpr int kIconSize = 32;

    enum class Choice { primary, secondary, dismissed };

    // A text shown translated (a localization key) or as it stands (a literal).
    struct Text {
        QByteArray key;
        QString literal;
        static Text fromKey(const char* key) { return {QByteArray(key), {}}; }
        static Text fromLiteral(QString text) { return {{}, std::move(text)}; }
        QString resolved() const;
    };

    DesktopDialog(QString iconName, Text title, QWidget* content, Text primaryLabel,
                  std::optional<Text> secondaryLabel = std::nullopt, QWidget* parent = nullptr);
    ~DesktopDialog() override;

    // Whether a click outside the dialog closes it (with `Choice::dismissed`).
    bool dismissOnOutsideClick() const { return _dismissOnOutsideClick; }
    void setDismissOnOutsideClick(bool dismiss) { _dismissOnOutsideClick = dismiss; }

    // Shows the dialog over `window` (dimming it) and returns its layer; null when there is no
    // window. A queued next answer is applied on the next turn of the event loop.
    Overlay* open(QWidget* window);
    // Opens the dialog and waits until it closes. With no window it closes at once, dismissed.
    // The dialog deletes itself when it closes.
    QCoro::Task<Choice> exec(QWidget* window);
    // As if the user chose: runs the button's action (none for `dismissed`) and closes.
    void choose(Choice choice);
    bool isFinished() const { return _finished; }

    // Tests: the next dialogs opened answer themselves with these choices, in order, so nothing
    // waits for a click. `dismissed` closes even a dialog that ignores outside clicks.
    static void setNextAnswer(Choice choice);
    static void clearNextAnswers();
    static int pendingAnswers();

    QString iconName() const { return _iconName; }
    QString titleText() const;
    QString primaryText() const;
    // Empty without a secondary button.
    QString secondaryText() const;
    bool hasSecondary() const { return _secondary != nullptr; }
    // The content as plain text, for tests and accessibility.
    virtual QString contentText() const;
    ZaqButton* primaryButton() const { return _primary; }
    ZaqTextButton* secondaryButton() const { return _secondary; }
    QWidget* content() const { return _content; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // Once, when the dialog closes.
    void finished(DesktopDialog::Choice choice);

protected:
    // A centred, wrapping paragraph for the content.
    static QLabel* makeMessageLabel(Qt::TextFormat format = Qt::PlainText);
    virtual void primaryAction() {}
    virtual void secondaryAction() {}
    // Reads every text again (language change); subclasses refresh their content and call this.
    virtual void retranslate();
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The width of the label's text laid out without wrapping: its longest line.
    static int unwrappedWidth(const QLabel* label);
    void restyle();
    void finish(Choice choice);

    QString _iconName;
    Text _title;
    QLabel* _disc = nullptr;
    QLabel* _titleLabel = nullptr;
    QWidget* _content = nullptr;
    ZaqButton* _primary = nullptr;
    ZaqTextButton* _secondary = nullptr;
    DialogButtonRow* _buttons = nullptr;
    QPointer<Overlay> _layer;
    bool _dismissOnOutsideClick = true;
    bool _finished = false;
};
