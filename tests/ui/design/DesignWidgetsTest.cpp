// What only the design's widgets show: clicks that act or not, the toggle's click target and
// accessible element, eliding, tinted symbols and separate token constants.
#include "ui/design/AppImages.h"
#include "ui/design/Color.h"
#include "ui/design/Font.h"
#include "ui/design/Motion.h"
#include "ui/design/QVElidedLabel.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVMenuRow.h"
#include "ui/design/QVStatusDot.h"
#include "ui/design/QVToggle.h"
#include "ui/design/SymbolIcons.h"
#include "ui/support/WidgetTest.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace quorvel {
namespace {

using test::WidgetTest;

// Holds no members of its own; it only gives these tests WidgetTest's show helper.
class DesignWidgetsTest : public WidgetTest {};

// The fourth constructor argument is true for the row named disabled and false for the enabled
// one. The last argument is the action that counts runs.
TEST_F(DesignWidgetsTest, DisabledMenuRowRunsNothingAndEnabledRowRunsItsAction) {
    int runs = 0;
    QVMenuRow disabled(QStringLiteral("doc.on.doc"), QStringLiteral("Copy Last Transcript"), std::nullopt,
                       true, [&] { ++runs; });
    QVMenuRow enabled(QStringLiteral("doc.on.doc"), QStringLiteral("Copy Last Transcript"), std::nullopt,
                      false, [&] { ++runs; });
    // Both rows are shown at 300 by 34, so the click at (100, 17) lands in the middle of each row.
    show(disabled, 300, 34);
    show(enabled, 300, 34);
    QTest::mouseClick(&disabled, Qt::LeftButton, {}, QPoint(100, 17));
    // Besides the mouse click, a direct click() on the disabled row must not run the action
    // either.
    disabled.click();
    EXPECT_EQ(runs, 0);
    QTest::mouseClick(&enabled, Qt::LeftButton, {}, QPoint(100, 17));
    EXPECT_EQ(runs, 1);
}

// Reversed half-way, a transition goes back from the opacity and height it stands at, never
// jumping to its end first (a fade-out at 70 % that snaps to nothing and fades in again flickers).
TEST_F(DesignWidgetsTest, AReversedTransitionGoesBackFromWhereItStands) {
    // The label sits above a stretch, so its maximum height can shrink without the layout holding
    // its size.
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* box = new QLabel(QStringLiteral("Confirm password"));
    box->setMinimumHeight(40);
    column->addWidget(box);
    column->addStretch(1);
    show(page, 300, 200);
    // Without an opacity effect the label counts as fully opaque, 1.0.
    const auto opacity = [box] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(box->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    // A long duration lets qWaitFor catch the fade part-way through rather than after it ends.
    const Motion::Duration slow(4000);

    Motion::setVisible(box, false, slow, Motion::fromTop);
    // Waits, for up to 30 s, until the fade-out has passed 0.8, then records the opacity and
    // maximum height it stands at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opacity() < 0.8; }, 30000));
    const double standing = opacity();
    const int height = box->maximumHeight();
    // Reverses the transition while the fade-out is still running.
    Motion::setVisible(box, true, slow, Motion::fromTop);
    EXPECT_FALSE(box->isHidden());
    EXPECT_NEAR(opacity(), standing, 0.05) << "it went on from where it stood";
    EXPECT_GE(box->maximumHeight(), height - 2) << "it grows again from the height it shrank to";
    // The reversal starts a new animation rather than jumping straight to the end.
    ASSERT_TRUE(Motion::isAnimating(box));

    // Once the animation ends, the effect is removed and the maximum height is restored to
    // QWIDGETSIZE_MAX, so the label is no longer constrained.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motion::isAnimating(box); }, 30000));
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->graphicsEffect(), nullptr);
    EXPECT_EQ(box->maximumHeight(), QWIDGETSIZE_MAX);
}

// A row with a shortcut badge must be more than 20 wider than the same row without one.
TEST_F(DesignWidgetsTest, MenuRowBadgeTakesRoomOnlyWithAShortcut) {
    QVMenuRow plain(QStringLiteral("power"), QStringLiteral("Quit Quorvel"), std::nullopt, false, {});
    QVMenuRow withBadge(QStringLiteral("power"), QStringLiteral("Quit Quorvel"), QStringLiteral("Ctrl + Q"),
                        false, {});
    EXPECT_GT(withBadge.sizeHint().width(), plain.sizeHint().width() + 20);
    // Clearing the shortcut gives back exactly the plain row's size hint, so the badge leaves no
    // spare room.
    withBadge.setShortcut(std::nullopt);
    EXPECT_EQ(withBadge.sizeHint(), plain.sizeHint());
}

TEST_F(DesignWidgetsTest, ToggleFlipsOnItsSwitchOnlyAndReadsAsOneCheckBox) {
    QVToggle toggle(QStringLiteral("Sound effects"));
    show(toggle, 320, 40);
    QSignalSpy toggled(&toggle, &QVToggle::toggled);
    // The label is found by its object name "toggleLabel". The ASSERT keeps the click from using a
    // null pointer.
    auto* label = toggle.findChild<QLabel*>(QStringLiteral("toggleLabel"));
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    // (60, 20) on a widget 320 wide lies between the label's text and the switch.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_FALSE(toggle.isOn()) << "the label and the gap are no click target";
    EXPECT_EQ(toggled.count(), 0);

    // 26 from the right edge at half height lies on the switch at the widget's right end.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(toggle.width() - 26, toggle.height() / 2));
    EXPECT_TRUE(toggle.isOn());
    ASSERT_EQ(toggled.count(), 1);

    // The toggle must expose one element with the CheckBox role, its label text as the Name, and
    // "on"/"off" as the Value.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::CheckBox);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Sound effects"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("on"));
    EXPECT_TRUE(element->state().checked);
    // No children: the label is not announced as a separate element.
    EXPECT_EQ(element->childCount(), 0);

    // setOn from code also emits toggled, which brings the count from 1 to 2.
    toggle.setOn(false);
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("off"));
    EXPECT_EQ(toggled.count(), 2);
    toggle.setOn(false);
    EXPECT_EQ(toggled.count(), 2) << "no signal without a change";
}

// Ten lines are given to a label limited to 3 lines.
TEST_F(DesignWidgetsTest, ElidedLabelCutsAfterItsLinesWithAnEllipsis) {
    QStringList tenLines;
    for (int i = 1; i <= 10; ++i)
        tenLines << QStringLiteral("line %1").arg(i);
    QVElidedLabel label(tenLines.join(QLatin1Char('\n')), 3);
    label.setFont(Font::systemBody());
    // visibleLines takes the width to lay out at, here 400.
    const QStringList shown = label.visibleLines(400);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], QStringLiteral("line 1"));
    // The ellipsis U+2026 is appended to the last line shown, not given a line of its own.
    EXPECT_EQ(shown[2], QStringLiteral("line 3\u2026"));
    EXPECT_TRUE(label.isElided(400));
    // The height is exactly the number of shown lines times the font's line spacing: 3 here and 1
    // for "short".
    EXPECT_EQ(label.heightForWidth(400), 3 * QFontMetrics(Font::systemBody()).lineSpacing());

    // setText replaces the content and clears the elided state.
    label.setText(QStringLiteral("short"));
    EXPECT_EQ(label.visibleLines(400), QStringList{QStringLiteral("short")});
    EXPECT_FALSE(label.isElided(400));
    EXPECT_EQ(label.heightForWidth(400), QFontMetrics(Font::systemBody()).lineSpacing());
}

// Covers a 100000-character word with no break, 20000 short words, mixed scripts and the empty
// string.
TEST_F(DesignWidgetsTest, ElidedLabelCopesWithHugeAndMixedScriptText) {
    // The third text holds a zero-width-joined emoji built from surrogate pairs, a combining
    // accent, and Hebrew and Arabic words.
    const QString cases[] = {
        QString(100000, QLatin1Char('x')),
        QStringLiteral("word ").repeated(20000),
        QStringLiteral("Emoji \U0001F469\u200D\U0001F4BB and e\u0301 then \u05E9\u05DC\u05D5\u05DD "
                       "\u0645\u0631\u062D\u0628\u0627 ")
            .repeated(500),
        QString(),
    };
    for (const QString& text : cases) {
        QVElidedLabel label(text, 3);
        QElapsedTimer timer;
        timer.start();
        const QStringList lines = label.visibleLines(500);
        // Laying out within 500 ms shows that the work grows with the three lines shown, not with
        // the full text.
        EXPECT_LT(timer.elapsed(), 500) << "a long text is laid out only as far as it is shown";
        EXPECT_LE(lines.size(), 3);
        // All texts here except the empty one are longer than 1000 characters, so each of them
        // must be elided.
        if (text.size() > 1000) {
            EXPECT_TRUE(label.isElided(500));
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
        }
        // Shows the label at its own computed height, so painting runs on the same text.
        show(label, 500, label.heightForWidth(500));
        for (const QString& line : lines) {
            // A line cut inside a surrogate pair, such as the emoji's U+1F469, would leave a high
            // surrogate with no low one after it.
            for (qsizetype i = 0; i < line.size(); ++i) {
                if (line[i].isHighSurrogate()) {
                    EXPECT_TRUE(i + 1 < line.size() && line[i + 1].isLowSurrogate())
                        << "no half surrogate pair";
                }
            }
        }
    }
}

// qvStatusIdle and qvTextSecondary both hold (1, 1, 1, 0.55). They must compare equal yet be
// distinct objects, while Color::of returns the very object of the named accessor.
TEST_F(DesignWidgetsTest, EqualTokensAreSeparateConstants) {
    EXPECT_EQ(Color::qvStatusIdle(), Color::qvTextSecondary());
    EXPECT_NE(&Color::qvStatusIdle(), &Color::qvTextSecondary());
    EXPECT_EQ(&Color::of(ColorToken::qvStatusIdle), &Color::qvStatusIdle());
    // The font token's values match the design table: 28 pixels, bold.
    EXPECT_EQ(Font::qvPageTitle().pixelSize(), 28);
    EXPECT_EQ(Font::qvPageTitle().weight(), QFont::Bold);
}

// The symbol must be drawn at the asked pixel size and in the asked colour.
TEST_F(DesignWidgetsTest, SymbolsAreTintedToTheAskedColour) {
    const QImage image =
        SymbolIcons::pixmap(QStringLiteral("mic.fill"), 32, Color::qvDanger(), 1.0).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Pixels with alpha below 250 are skipped, since their antialiased edges blend and may
            // not carry the exact colour.
            if (pixel.alpha() < 250)
                continue;
            ++painted;
            // rgb() ignores alpha, so only the hue of fully painted pixels is compared.
            EXPECT_EQ(pixel.rgb(), Color::qvDanger().rgb());
        }
    }
    // More than 20 painted pixels shows that the icon was actually drawn.
    EXPECT_GT(painted, 20);
    // An unknown symbol still gives a pixmap of the asked size, left transparent.
    const QImage unknown =
        SymbolIcons::pixmap(QStringLiteral("no.such.symbol"), 16, Color::qvAccent(), 1.0).toImage();
    EXPECT_EQ(unknown.size(), QSize(16, 16));
    EXPECT_EQ(unknown.pixelColor(8, 8).alpha(), 0);
}

// The logo is scaled to the asked width of 143 and is more than twice as wide as it is high.
TEST_F(DesignWidgetsTest, OwnArtworkLoads) {
    EXPECT_FALSE(AppImages::logo(143, 1.0).isNull());
    EXPECT_EQ(AppImages::logo(143, 1.0).width(), 143);
    EXPECT_GT(AppImages::logoAspectRatio(), 2.0);
    EXPECT_FALSE(AppImages::trayIcon().pixmap(22).isNull());
    EXPECT_FALSE(AppImages::applicationIcon().pixmap(64).isNull());
}

TEST_F(DesignWidgetsTest, StatusDotPulsesOnlyWhileRecording) {
    QVStatusDot dot(RecordingState::recording);
    show(dot, 16, 16);
    // Waits 300 so the recording pulse has raised the halo above 0.
    QTest::qWait(300);
    EXPECT_GT(dot.haloOpacity(), 0.0);
    // Leaving recording drops the halo to 0 at once, and it is still 0 after a further 100.
    dot.setState(RecordingState::processing);
    EXPECT_EQ(dot.haloOpacity(), 0.0);
    QTest::qWait(100);
    EXPECT_EQ(dot.haloOpacity(), 0.0);
}

// The markup must appear as literal text, because the label uses plain text format.
TEST_F(DesignWidgetsTest, LabelsTakeTheirColourFromTheStyleSheet) {
    QVLabel label(QStringLiteral("<b>not bold</b>"), FontToken::qvCaption, ColorToken::qvTextTertiary);
    show(label, 200, 30);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // The qvRole property carries the colour token's name, and the palette's WindowText ends up as
    // that token's colour.
    EXPECT_EQ(label.property("qvRole").toString(), QStringLiteral("qvTextTertiary"));
    EXPECT_EQ(label.palette().color(QPalette::WindowText).rgba(), Color::qvTextTertiary().rgba());
}

} // namespace
} // namespace quorvel
