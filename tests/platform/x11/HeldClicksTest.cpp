// Clicks made while the user's input is held: real hold on the X server, the pointer moved and
// clicked on its own pointer device, two windows of this process to click on.
#include "platform/x11/X11UserInputHold.h"

#include "support/XMouse.h"

#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class ClickedField : public QLineEdit {
public:
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++clicks;
        QLineEdit::mousePressEvent(event);
    }
};

struct MoveCase {
    const char* name;
    bool relative; ///< a mouse's motion; else a tablet's, to absolute places
};

class HeldClicksTest : public ::testing::TestWithParam<MoveCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(mouse.isValid()) << "needs an Xvfb display with its pointer device";
        for (ClickedField* field : {&first, &second}) {
            field->resize(300, 40);
            field->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(field));
        }
        // Apart, whatever the window manager did with them, and where the server has them.
        first.move(40, 60);
        second.move(40, 400);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return placed(first) && placed(second) &&
                       second.mapToGlobal(QPoint()).y() > first.mapToGlobal(QPoint(0, first.height())).y();
            },
            30000))
            << "the windows never stood apart";
    }

    // Whether the server has the widget's window where the widget thinks it is.
    static bool placed(const QWidget& widget) {
        Display* display = XOpenDisplay(nullptr);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, static_cast<Window>(widget.winId()), DefaultRootWindow(display), 0, 0,
                              &x, &y, &child);
        XCloseDisplay(display);
        return QPoint(x, y) == widget.mapToGlobal(QPoint());
    }

    // The on-screen pointer stands still during a hold: a mouse moves on from where it was.
    void moveTo(const QPoint& target) {
        if (GetParam().relative)
            mouse.moveBy(target.x() - m_at.x(), target.y() - m_at.y());
        else
            mouse.moveTo(target.x(), target.y());
        m_at = target;
    }

    static QPoint centre(const QWidget& widget) { return widget.mapToGlobal(widget.rect().center()); }

    XMouse mouse;
    QPoint m_at;
    ClickedField first;
    ClickedField second;
    X11UserInputHold hold;
};

} // namespace

// The user moves to another window and clicks there as the words land: the click is that
// window's, and the pointer stands where the user left it.
TEST_P(HeldClicksTest, AClickLandsWhereTheUserMadeIt) {
    mouse.moveTo(centre(first).x(), centre(first).y());
    m_at = centre(first);
    ASSERT_TRUE(hold.hold());
    moveTo(centre(second));
    mouse.press(1);
    mouse.release(1);
    moveTo(centre(second) + QPoint(20, 5));
    QTest::qWait(50);
    hold.release();
    EXPECT_TRUE(QTest::qWaitFor([this] { return second.clicks == 1; }, 30000));
    EXPECT_EQ(first.clicks, 0);
    EXPECT_EQ(QCursor::pos(), centre(second) + QPoint(20, 5));

    // A hold in which the pointer stays put moves nothing.
    ASSERT_TRUE(hold.hold());
    QTest::qWait(50);
    // The release returns once its replay reached the server, which the position is read from.
    hold.release();
    EXPECT_EQ(QCursor::pos(), centre(second) + QPoint(20, 5));
}

INSTANTIATE_TEST_SUITE_P(Pointers, HeldClicksTest,
                         ::testing::Values(MoveCase{"Mouse", true}, MoveCase{"Tablet", false}),
                         [](const auto& info) { return std::string(info.param.name); });
