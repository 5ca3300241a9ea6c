#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

class PortDropDown;
class QLineEdit;
class ServerBloc;
class SettingsBloc;

// The port row of the server information: the caption "Port (1–65535)", then a tag icon, the
// field and a down arrow. While the field has focus a list of suggested ports hangs under the
// row. A valid new port goes to both state machines: OnChangePort to the settings, then OnSetPort
// to the server. Enter applies the typed port as leaving the field does. Invalid input is never
// sent: leaving the field restores the port in force.
class PortSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxDigits = 5;
    static constexpr int kMaxShown = 4;
    static constexpr int kDropDownGap = 4;
    // After the field loses focus, the list stays this long so a click on an entry still lands.
    static constexpr int kFocusLossDelayMs = 150;
    static constexpr int kIconSize = 20;
    static const QList<int> kSuggestedPorts;

    // Either machine may be null (pictures, tests): its event is then not sent.
    PortSelector(int port, bool enabled, SettingsBloc* settingsBloc, ServerBloc* serverBloc,
                 QWidget* parent = nullptr);
    // Closes the list.
    ~PortSelector() override;

    // The suggestions for the typed text: the suggested ports containing it, the typed port
    // itself in front when it is a valid one, at most four; the first four for empty text. The
    // port where this application listens for its own copies is never offered.
    static QList<int> filterPorts(const QString& text);

    // The port in force. A different one replaces the field's text, dropping unsaved typing.
    void setPort(int port);
    int port() const { return _port; }
    // Editable only while the server is stopped or running.
    void setEditable(bool editable);
    bool isEditable() const;

    // Puts `port` in the field, closes the list, leaves the field and sends the port on.
    void selectPort(int port);

    QLineEdit* field() const { return _field; }
    // The list shown, or null.
    PortDropDown* dropDown() const;
    const QList<int>& filteredPorts() const { return _filtered; }
    // The caption in full (the label shows it cut with an ellipsis when too narrow).
    QString captionText() const { return _caption; }
    QString shownCaption() const { return _captionLabel->text(); }
    QString hintText() const;
    // Why the last typed port was refused; empty when shown nothing.
    QString refusalText() const { return _refusal->isVisible() ? _refusal->text() : QString(); }

Q_SIGNALS:
    // Each port sent to the state machines, once per send.
    void portChangeRequested(int port);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateFilter(const QString& text);
    void onFocusChange(bool focused);
    void showOverlay();
    void closeOverlay();
    void placeOverlay();
    void validateAndSubmit();
    void changePort(int port);
    void refuse(int port);
    void retranslate();
    void restyle();
    void elideCaption();
    void watchAncestors();

    int _port;
    // The last port sent and not yet back as the port in force, so the check after the focus
    // loss does not send it a second time (which would restart the server twice).
    int _pendingPort = 0;
    SettingsBloc* _settingsBloc;
    ServerBloc* _serverBloc;
    QString _caption;
    QLabel* _captionLabel;
    QLabel* _tag;
    QLineEdit* _field;
    QLabel* _arrow;
    QWidget* _line;
    // Under the field while a typed port is refused, until the next edit.
    QLabel* _refusal;
    int _refusedPort = 0;
    QList<int> _filtered;
    QPointer<PortDropDown> _dropDown;
    QList<QPointer<QWidget>> _watched;
};
