#pragma once

#include "app/models/SeenPhone.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class Overlay;
class PhoneRow;
class PhonesService;
class QLabel;
class QVBoxLayout;
class ToggleSwitch;
class ZaqButton;

// The Phones view, opened from the header: the switch "Only allowed phones can control this
// computer" with what it means, the phones that used the server (newest first) with Allow,
// Remove and Forget, and the honest limit of it all. It floats over the window on a dim layer;
// Escape, a click outside or Done close it. It follows the phones service while open.
class PhonesDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 660;
    static constexpr int kListHeight = 196;

    // What the dialog shows.
    struct View {
        bool onlyAllowed = false;
        // The daemon serves the phones and reads the list from its configuration file.
        bool standalone = false;
        std::vector<SeenPhone> phones;

        bool operator==(const View&) const = default;
    };

    // `phones` may be null (pictures): then only setView changes what is shown.
    PhonesDialog(PhonesService* phones, bool standalone, QWidget* parent = nullptr);

    // Shows the dialog over `window`; null when there is none. It deletes itself when closed.
    Overlay* open(QWidget* window);
    void close();

    void setView(View view);
    const View& view() const { return _view; }

    ToggleSwitch* onlyAllowedSwitch() const { return _switch; }
    QList<PhoneRow*> rows() const { return _rows; }
    QString hintText() const;
    QString emptyText() const;
    ZaqButton* doneButton() const { return _done; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void closed();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    View currentView() const;
    void refresh();
    void rebuildRows();
    void retranslate();
    void restyle();

    QPointer<PhonesService> _phones;
    bool _standalone;
    View _view;
    QPointer<Overlay> _layer;

    QLabel* _icon = nullptr;
    QLabel* _title = nullptr;
    QLabel* _intro = nullptr;
    QWidget* _switchPanel = nullptr;
    QLabel* _switchLabel = nullptr;
    ToggleSwitch* _switch = nullptr;
    QLabel* _hint = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    QLabel* _empty = nullptr;
    QList<PhoneRow*> _rows;
    QList<QWidget*> _separators;
    QLabel* _limits = nullptr;
    ZaqButton* _done = nullptr;
};
