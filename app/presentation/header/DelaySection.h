#pragma once

#include <QWidget>
#include <chrono>

class DelaySegment;
class QLabel;
class SettingsService;

// The settings popup's "Delay before acting": the stored delay, changed at a click. In the
// standalone mode the daemon carries commands out with nobody necessarily logged in, so the
// choice is shown faded with a note saying it does not apply.
class DelaySection : public QWidget {
    Q_OBJECT
public:
    // Without a settings service the choice is shown as off and changes nothing stored.
    DelaySection(SettingsService* settings, bool standalone, QWidget* parent = nullptr);

    DelaySegment* segment() const { return _segment; }
    // Null outside the standalone mode.
    QLabel* standaloneNote() const { return _note; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    SettingsService* _settings;
    DelaySegment* _segment;
    QLabel* _note = nullptr;
};
