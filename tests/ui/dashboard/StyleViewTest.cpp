// What only the writing-style page's widgets show: tabs that select and highlight, the slider and
// its level text, a stored formality out of range that is shown but not written back, and the
// instructions editor bound to the record without the cursor jumping.
#include "ui/dashboard/StyleView.h"
#include "models/ModelContainer.h"
#include "models/WritingStyleRepository.h"
#include "ui/dashboard/RoundedBox.h"
#include "ui/dashboard/StyleCategoryTab.h"
#include "ui/support/WidgetTest.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

namespace quorvel {
namespace {

using test::WidgetTest;

// Each test gets a fresh in-memory store; helpers find widgets by object name.
class StyleViewTest : public WidgetTest {
protected:
    // Tabs are named "styleTab." plus the stored value, for example "styleTab.email".
    static StyleCategoryTab* tab(StyleView& page, StyleCategory category) {
        return page.findChild<StyleCategoryTab*>(QStringLiteral("styleTab.") +
                                                 styleCategoryStoredValue(category));
    }

    static void select(StyleView& page, StyleCategory category) {
        StyleCategoryTab* button = tab(page, category);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }

    // Returns a label's text by object name; the label is dereferenced without a null check.
    static QString text(StyleView& page, const char* name) {
        return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    std::unique_ptr<ModelContainer> m_store = ModelContainer::openInMemory();
    WritingStyleRepository& m_styles = m_store->writingStyles();
};

TEST_F(StyleViewTest, TabsSelectTheirCategoryHighlightItsRowAndMakeOneRecordEach) {
    StyleView page(m_styles);
    show(page, 760, 900);
    auto* slider = page.findChild<QSlider*>(QStringLiteral("formalitySlider"));
    // The default record's formality of 3 puts the slider at 3 and shows the matching text.
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(text(page, "formalityDescription"),
              QStringLiteral("Neutral — balanced tone, appropriate for most situations"));

    // Going through the tabs twice shows that revisiting a tab creates no second record, leaving
    // four in all.
    for (int round = 0; round < 2; ++round) {
        for (StyleCategory category : allStyleCategories) {
            select(page, category);
            EXPECT_EQ(text(page, "instructionsPrompt"), StyleViewModel::instructionsPrompt(category));
            for (StyleCategory other : allStyleCategories) {
                const QString stored = styleCategoryStoredValue(other);
                EXPECT_EQ(tab(page, other)->isSelected(), other == category);
                // Each applications row is named "applications." plus the stored value; a fill
                // alpha above zero counts as highlighted.
                auto* row = page.findChild<RoundedBox*>(QStringLiteral("applications.") + stored);
                EXPECT_EQ(row->fill().alpha() > 0, other == category)
                    << "only the selected row is highlighted";
            }
        }
    }
    EXPECT_EQ(m_styles.fetchAll().size(), 4);
}

TEST_F(StyleViewTest, SliderStoresWholeLevelsAndShowsTheirText) {
    StyleView page(m_styles);
    show(page, 760, 900);
    auto* slider = page.findChild<QSlider*>(QStringLiteral("formalitySlider"));
    slider->setFocus();
    // Home moves the slider to its minimum, 1, which is written to the record.
    QTest::keyClick(slider, Qt::Key_Home);
    settle();
    EXPECT_EQ(m_styles.fetchAll().first().formality, 1);
    EXPECT_EQ(text(page, "formalityDescription"),
              QStringLiteral("Very casual — contractions, slang, emoji-friendly"));
    // There is no settle() after this key, so the write and the label update must happen as part
    // of the key press.
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(m_styles.fetchAll().first().formality, 5);
    EXPECT_EQ(text(page, "formalityDescription"),
              QStringLiteral("Formal — no contractions, precise and structured"));
}

TEST_F(StyleViewTest, AFormalityOutOfRangeIsShownAtTheNearestEndAndNotWrittenBack) {
    for (int stored : {0, 9}) {
        auto store = ModelContainer::openInMemory();
        WritingStyle style = WritingStyle::create(QStringLiteral("personalMessaging"));
        style.formality = stored;
        store->writingStyles().insert(style);

        StyleView page(store->writingStyles());
        show(page, 760, 900);
        // Stored 0 is shown at 1 and stored 9 at 5, matching sliderPosition. The text stays
        // "Neutral", as formalityDescription gives for the raw value.
        EXPECT_EQ(page.findChild<QSlider*>(QStringLiteral("formalitySlider"))->value(), stored == 0 ? 1 : 5);
        EXPECT_EQ(text(page, "formalityDescription"), QStringLiteral("Neutral"));
        // Showing the slider at an end position must not write that position back to the record.
        EXPECT_EQ(store->writingStyles().fetchAll().first().formality, stored);
    }
}

TEST_F(StyleViewTest, InstructionsAreStoredAsTypedWithoutTheCursorJumpingAndSurviveATabRoundTrip) {
    StyleView page(m_styles);
    show(page, 760, 900);
    select(page, StyleCategory::email);
    auto* editor = page.findChild<QPlainTextEdit*>(QStringLiteral("instructionsEditor"));
    // Email's record is new, so the editor starts empty and ends with exactly this text.
    QTest::keyClicks(editor, QStringLiteral("Sign off with Jo"));
    settle();
    QTextCursor cursor = editor->textCursor();
    // Position 4 is just after "Sign". Typing X there gives "SignX off with Jo", with the cursor
    // at 5.
    cursor.setPosition(4);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, QStringLiteral("X"));
    settle();
    EXPECT_EQ(editor->textCursor().position(), 5) << "the store's echo does not reset the editor";
    EXPECT_EQ(m_styles.fetchByCategory(QStringLiteral("email"))->customInstructions,
              QStringLiteral("SignX off with Jo"));

    select(page, StyleCategory::other);
    // The same editor is refilled with the other category's empty instructions.
    EXPECT_TRUE(editor->toPlainText().isEmpty());
    EXPECT_EQ(text(page, "instructionsPrompt"),
              QStringLiteral("Tell Quorvel how you want to sound in other."));
    select(page, StyleCategory::email);
    // Coming back to email refills the editor from that category's stored record.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("SignX off with Jo"));
}

TEST_F(StyleViewTest, ThePageEditsTheFirstRecordOfACategory) {
    WritingStyle first = WritingStyle::create(QStringLiteral("personalMessaging"));
    first.customInstructions = QStringLiteral("first");
    WritingStyle second = WritingStyle::create(QStringLiteral("personalMessaging"));
    second.customInstructions = QStringLiteral("second");
    m_styles.insert(first);
    m_styles.insert(second);

    StyleView page(m_styles);
    show(page, 760, 900);
    EXPECT_EQ(page.findChild<QPlainTextEdit*>(QStringLiteral("instructionsEditor"))->toPlainText(),
              QStringLiteral("first"));
    // Opening the page made no extra personal record beside the two duplicates.
    EXPECT_EQ(m_styles.fetchAll().size(), 2);
}

} // namespace
} // namespace quorvel
