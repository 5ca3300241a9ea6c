/*
 * Checks the window manager on a widget that closes the way its host would. Closing goes through
 * closeEvent, where a property on the window decides whether it hides or sends a request event,
 * which the manager reports as closeRequested. The close tests switch between the two with
 * setPreventClose(); the others cover size, title, focus, drawing and the clipboard.
 */
#include "platform/QtWindowManager.h"
#include "platform/WindowCloseRequest.h"
#include "tests/support/Async.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using halvane::test::spinUntil;

namespace {

// Closes the way the host's window does: hide, unless the application handles the close.
class HostLikeWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        // Ignored on both paths, so close() returns false even when the window ends up hidden.
        event->ignore();
        if (property(windowCloseRequest::kHandledByAppProperty).toBool()) {
            QEvent request(windowCloseRequest::kEventType);
            // sendEvent delivers before it returns and does not take the event over, so it can
            // live on the stack.
            QCoreApplication::sendEvent(this, &request);
            return;
        }
        hide();
    }
};

} // namespace

TEST(QtWindowManagerTest, ShowHideTitleAndFixedSize) {
    HostLikeWindow window;
    QtWindowManager manager(window);
    manager.setFixedSize(QSize(935, 515));
    manager.setTitle("Halvane Desktop");
    EXPECT_EQ(window.minimumSize(), QSize(935, 515));
    EXPECT_EQ(window.maximumSize(), QSize(935, 515));
    EXPECT_EQ(manager.size(), QSize(935, 515));
    EXPECT_EQ(window.windowTitle(), "Halvane Desktop");
    EXPECT_EQ(manager.title(), "Halvane Desktop");

    EXPECT_FALSE(manager.isVisible());
    manager.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(manager.isVisible());
    manager.hide();
    EXPECT_FALSE(window.isVisible());
}

TEST(QtWindowManagerTest, CloseReachesTheApplicationOnlyWhilePrevented) {
    HostLikeWindow window;
    QtWindowManager manager(window);
    int closes = 0;
    QObject::connect(&manager, &WindowManager::closeRequested, [&] { ++closes; });

    manager.show();
    // Not prevented: the window hides itself and the application hears nothing.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closes, 0);

    manager.setPreventClose(true);
    EXPECT_TRUE(manager.isPreventClose());
    manager.show();
    // Prevented: hiding is left to the application, which is told once.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(closes, 1);

    manager.setPreventClose(false);
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closes, 1);
}

TEST(QtWindowManagerTest, GoingAwayGivesTheCloseBackToTheHost) {
    HostLikeWindow window;
    {
        QtWindowManager manager(window);
        // Still on when the manager is destroyed. If the property stayed set on the window, the
        // close below would only send a request and the window would stay visible.
        manager.setPreventClose(true);
    }
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
}

TEST(QtWindowManagerTest, FocusEventsReachTheApplication) {
    HostLikeWindow window;
    QtWindowManager manager(window);
    int gained = 0;
    int lost = 0;
    QObject::connect(&manager, &WindowManager::focusGained, [&] { ++gained; });
    QObject::connect(&manager, &WindowManager::focusLost, [&] { ++lost; });
    manager.show();
    manager.focus();
    // Activation arrives through the event loop, so focus is waited for.
    EXPECT_TRUE(spinUntil([&] { return manager.isFocused(); }));
    EXPECT_GE(gained, 1);

    HostLikeWindow other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(spinUntil([&] { return lost >= 1; }));
    EXPECT_FALSE(manager.isFocused());
}

TEST(QtWindowManagerTest, TheShownWindowDrawsAndTheClipboardWorksOffscreen) {
    HostLikeWindow window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel("192.168.1.20");
    // The layout gives the label to the window, which then deletes it.
    layout->addWidget(label);
    QtWindowManager manager(window);
    manager.setFixedSize(QSize(320, 120));
    manager.show();

    const QImage image = window.grab().toImage();
    // The picture is in device pixels: at a ratio of 2 it is 640 by 240.
    EXPECT_EQ(image.size(), QSize(320, 120) * window.devicePixelRatio());
    bool drawn = false;
    // The corner lies in the layout's margin, outside the label, so it stands for the background;
    // the search ends at the first pixel that differs.
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = image.pixel(x, y) != background;
    EXPECT_TRUE(drawn) << "the label's text is drawn";

    QApplication::clipboard()->setText(label->text());
    EXPECT_EQ(QApplication::clipboard()->text(), "192.168.1.20");
}
