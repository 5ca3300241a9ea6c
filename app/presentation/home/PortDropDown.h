#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// The list of suggested ports that hangs under the port field, floating over the window's
// content. The port in force is highlighted; a click on an entry picks it. With no entries it
// shows a plain hint text. It takes no keyboard focus, so the field keeps it.
class PortDropDown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEntryHeight = 34;
    static constexpr int kPadding = 4;
    static constexpr int kRadius = 8;
    // The accent laid over the port in force, per theme.
    static constexpr float kInForceTintLight = 0.18f;
    static constexpr float kInForceTintDark = 0.30f;

    explicit PortDropDown(QWidget* window);

    void setPorts(const QList<int>& ports, int portInForce, const QString& emptyText);
    const QList<int>& ports() const { return _ports; }
    int portInForce() const { return _portInForce; }
    QString emptyText() const { return _emptyText; }
    // Where the entry of `port` is drawn, in this widget; empty when it is not listed.
    QRect entryRect(int port) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void portPicked(int port);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int entryAt(QPoint position) const;

    QList<int> _ports;
    int _portInForce = 0;
    QString _emptyText;
    int _hovered = -1;
    int _pressed = -1;
};
