/*
 * Drives the real menu bar panel on screen. The fixture wires a view model to recording callbacks,
 * builds a MenuBarView over it and shows it at panelWidth by 420. The tests then find child
 * widgets by object name and check visibility, enabled state, text, layout position, painted
 * pixels, key handling and the level-bar animation. State changes go through the model's setters,
 * and settle() is called after them before any widget is read back. The view is declared after the
 * model, so it is destroyed first.
 */
#include "ui/shell/MenuBarView.h"

#include "platform/UserDefaults.h"
#include "ui/design/QVElidedLabel.h"
#include "ui/design/QVMenuRow.h"
#include "ui/shell/MenuBarViewModel.h"
#include "ui/shell/MenuLevelBars.h"
#include "ui/support/WidgetTest.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace quorvel::test {
namespace {

class MenuBarViewTest : public WidgetTest {
protected:
    MenuBarViewTest()
        : m_defaults(m_dir.filePath(QStringLiteral("Quorvel.conf"))) {
        MenuBarViewModel::Actions actions;
        actions.paste = [this](const QString& text) { pasted << text; };
        actions.quit = [this] { ++quits; };
        actions.openDashboard = [this] { ++dashboards; };
        actions.copy = [this](const QString& text) { copied << text; };
        m_model = std::make_unique<MenuBarViewModel>(m_defaults, actions);
        m_view = std::make_unique<MenuBarView>(*m_model);
        show(*m_view, MenuBarView::panelWidth, 420);
    }

    // findChild searches recursively by objectName, so these tests depend on the object names the
    // view gives its widgets.
    template <typename T> T* find(const char* name) { return m_view->findChild<T*>(QString::fromUtf8(name)); }

    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    std::unique_ptr<MenuBarViewModel> m_model;
    std::unique_ptr<MenuBarView> m_view;
    QStringList pasted;
    QStringList copied;
    int quits = 0;
    int dashboards = 0;
};

// With no transcript the copy and paste rows are disabled. Once a transcript arrives and recording
// starts, the hint gives way, the copy button and level bars appear, and the status reads
// Listening.
TEST_F(MenuBarViewTest, EmptyTranscriptShowsTheHintAndDimsCopyAndPaste) {
    EXPECT_TRUE(find<QLabel>("menuHint")->isVisible());
    EXPECT_EQ(find<QLabel>("menuHint")->text(), QStringLiteral("Hold Alt to start dictating"));
    EXPECT_FALSE(find<QVMenuRow>("menuCopyRow")->isEnabled());
    EXPECT_FALSE(find<QVMenuRow>("menuPasteRow")->isEnabled());
    // A real mouse click on the disabled paste row must reach no callback.
    QTest::mouseClick(find<QVMenuRow>("menuPasteRow"), Qt::LeftButton);
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_FALSE(find<QWidget>("menuLevelBars")->isVisible());

    m_model->setLastTranscription(QStringLiteral("Send the report."));
    m_model->setRecordingState(RecordingState::recording);
    settle();
    EXPECT_FALSE(find<QLabel>("menuHint")->isVisible());
    EXPECT_TRUE(find<QWidget>("menuCopyButton")->isVisible());
    EXPECT_TRUE(find<QVMenuRow>("menuPasteRow")->isEnabled());
    EXPECT_EQ(find<QLabel>("menuStatusText")->text(), QStringLiteral("Listening..."));
    EXPECT_TRUE(find<QWidget>("menuLevelBars")->isVisible());
    EXPECT_EQ(find<QVMenuRow>("menuQuitRow")->shortcut(), std::optional<QString>(QStringLiteral("Ctrl + Q")));
}

TEST_F(MenuBarViewTest, AFailureStandsUnderTheStatusUntilItIsCleared) {
    EXPECT_FALSE(find<QWidget>("menuErrorText")->isVisible());
    // The message holds angle brackets, and text() must return it exactly as given.
    const QString message = QStringLiteral("Transcription failed: API error (401): <b>bad key</b>");
    m_model->setErrorMessage(message);
    settle();
    auto* error = find<QVElidedLabel>("menuErrorText");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), message);
    // Under the status, above the transcript card.
    EXPECT_GT(error->mapTo(m_view.get(), QPoint()).y(),
              find<QLabel>("menuStatusText")->mapTo(m_view.get(), QPoint()).y());
    EXPECT_LT(error->mapTo(m_view.get(), QPoint()).y(),
              find<QLabel>("menuHint")->mapTo(m_view.get(), QPoint()).y());

    m_model->setErrorMessage(QString());
    settle();
    EXPECT_FALSE(find<QWidget>("menuErrorText")->isVisible());
}

// The language row's globe and title start where the action rows' symbols and titles do.
TEST_F(MenuBarViewTest, TheLanguageRowLinesUpWithTheRowsAboveIt) {
    // The panel is grabbed once. Widget positions are multiplied by the device pixel ratio to
    // index the image, and the found column is divided by it to return widget pixels.
    const QImage shot = m_view->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    // The first column of `row` holding anything but the panel's background.
    const auto firstInk = [&](QWidget* row) {
        const QRect band(row->mapTo(m_view.get(), QPoint()) * ratio, row->size() * ratio);
        // The band's top-left pixel is taken as the background, so the scan looks for the first
        // column holding any other colour.
        const QRgb background = shot.pixel(band.topLeft());
        // Columns are scanned left to right and each column top to bottom, so the first differing
        // pixel lies in the leftmost inked column; -1 means the band is uniform.
        for (int x = band.left(); x <= band.right(); ++x) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                if (shot.pixel(x, y) != background)
                    return int(x / ratio);
            }
        }
        return -1;
    };
    // Not the first row: the panel gives it the focus, which draws its highlight.
    const int rowInk = firstInk(find<QVMenuRow>("menuShortcutsRow"));
    // A positive column shows the reference row actually painted something before the language row
    // is compared with it.
    ASSERT_GT(rowInk, 0);
    // The two first columns may differ by up to 2 px.
    EXPECT_NEAR(firstInk(find<QWidget>("menuLanguageButton")), rowInk, 2);
}

// Ctrl+Q sent to the focused panel must run the quit callback exactly once.
TEST_F(MenuBarViewTest, CtrlQQuitsWhileThePanelHasTheFocus) {
    m_view->setFocus();
    QTest::keyClick(m_view.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarViewTest, LevelBarsMoveWhileShownAndStopWhenThePanelHides) {
    m_model->setRecordingState(RecordingState::recording);
    settle();
    auto* bars = find<MenuLevelBars>("menuLevelBars");
    ASSERT_TRUE(bars->isVisible());
    // At level 0 the bars do not animate; raising the level starts them at once.
    EXPECT_FALSE(bars->isAnimating()) << "a silent microphone: nothing moves";
    m_model->setAudioLevel(1.0f);
    EXPECT_TRUE(bars->isAnimating());
    // Right after the level rises, bar 2 is still at its 4 px floor because of its 200 ms delay.
    EXPECT_DOUBLE_EQ(bars->barHeight(2), 4.0) << "the last bar waits 0.2 s";
    // qWaitFor spins the event loop until bar 1 passes 10 px or its default timeout runs out, so
    // the animation must advance in real time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bars->barHeight(1) > 10; }));
    m_view->hide();
    // Hiding the panel must stop the animation.
    EXPECT_FALSE(bars->isAnimating());
}

TEST_F(MenuBarViewTest, LevelBarsRiseWhileALiveMicrophoneChangesTheLevelEveryFrame) {
    m_model->setRecordingState(RecordingState::recording);
    settle();
    auto* bars = find<MenuLevelBars>("menuLevelBars");
    ASSERT_TRUE(bars->isVisible());
    // A speaking voice: a new level every 33 ms, never twice the same.
    double highest = 0;
    // Fifteen frames 33 ms apart, about half a second, alternate 0.8 and 0.9 so every call sets a
    // new level. The highest bar 2 height over the frames must pass 10 px, so frequent level
    // changes must still let the delayed last bar rise.
    for (int frame = 0; frame < 15; ++frame) {
        m_model->setAudioLevel(frame % 2 == 0 ? 0.8f : 0.9f);
        QTest::qWait(33);
        highest = std::max(highest, bars->barHeight(2));
    }
    EXPECT_GT(highest, 10) << "even the last bar, which waits 0.2 s, rises while the voice goes on";
}

// Keys go where a user's would: to the widget with the focus.
void press(Qt::Key key, QWidget* fallback) {
    // The key falls back to the given widget when the application reports no focus widget.
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : fallback, key);
}

TEST_F(MenuBarViewTest, ArrowsAndTabMoveThroughTheRowsAndReturnRunsTheFocusedOne) {
    // The panel's window is activated first so that QApplication::focusWidget reports focus inside
    // the panel.
    m_view->activateWindow();
    m_view->setFocus();
    // Nothing to copy: the copy button is hidden and the dimmed rows are passed over.
    press(Qt::Key_Down, m_view.get());
    EXPECT_EQ(QApplication::focusWidget(), find<QWidget>("menuDashboardRow"));
    press(Qt::Key_Down, m_view.get());
    EXPECT_EQ(QApplication::focusWidget(), find<QWidget>("menuShortcutsRow"));
    press(Qt::Key_Up, m_view.get());
    press(Qt::Key_Return, m_view.get());
    EXPECT_EQ(dashboards, 1);

    m_model->setLastTranscription(QStringLiteral("Send the report."));
    settle();
    // Focus is still on the dashboard row; Tab from there reaches the copy row, which the
    // transcript has just enabled.
    press(Qt::Key_Tab, m_view.get());
    EXPECT_EQ(QApplication::focusWidget(), find<QWidget>("menuCopyRow"));
    press(Qt::Key_Down, m_view.get());
    press(Qt::Key_Return, m_view.get());
    EXPECT_EQ(pasted, QStringList{QStringLiteral("Send the report.")});
    // Three steps up from the paste row end on the copy button, which is shown now that a
    // transcript exists.
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Up, m_view.get());
    EXPECT_EQ(QApplication::focusWidget(), find<QWidget>("menuCopyButton"));
    press(Qt::Key_Return, m_view.get());
    EXPECT_EQ(copied, QStringList{QStringLiteral("Send the report.")});
}

} // namespace
} // namespace quorvel::test
