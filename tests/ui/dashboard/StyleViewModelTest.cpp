// The writing-style page's rules without a display: the categories and what they store, the level
// texts, the instructions prompt, one record per category, and edits written to the first record
// of a category.
#include "ui/dashboard/StyleViewModel.h"
#include "cleanup/AppCategory.h"
#include "models/ModelContainer.h"
#include "models/WritingStyleRepository.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Each test gets its own in-memory store; m_store is declared before the reference into it, so it
// is built first.
class StyleViewModelTest : public ::testing::Test {
protected:
    std::unique_ptr<ModelContainer> m_store = ModelContainer::openInMemory();
    WritingStyleRepository& m_styles = m_store->writingStyles();
};

// The table lists the categories in tab order with each one's title, stored value and application
// text.
TEST(StyleCategories, HaveTheirTitlesStoredValuesAndApplications) {
    const struct {
        StyleCategory category;
        const char* title;
        const char* stored;
        const char* applications;
    } cases[] = {
        {StyleCategory::personalMessages, "Personal messages", "personalMessaging",
         "WhatsApp, Telegram, Signal, Messenger"},
        {StyleCategory::workMessages, "Work messages", "workMessaging", "Slack, Microsoft Teams, Discord"},
        {StyleCategory::email, "Email", "email", "Thunderbird, Evolution, Geary, KMail"},
        {StyleCategory::other, "Other", "other", "All other apps — browsers, notes, code editors, and more"},
    };
    // A category added to allStyleCategories without a row here fails this size check.
    ASSERT_EQ(std::size(cases), allStyleCategories.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allStyleCategories[i], c.category) << "tab order";
        EXPECT_EQ(styleCategoryTitle(c.category), QString::fromUtf8(c.title));
        EXPECT_EQ(styleCategoryStoredValue(c.category), QString::fromUtf8(c.stored));
        EXPECT_EQ(styleCategoryApplications(c.category), QString::fromUtf8(c.applications));
        // A title must round-trip back to its own category.
        EXPECT_EQ(styleCategoryFromTitle(QString::fromUtf8(c.title)), c.category);
        // A record stored under styleCategoryStoredValue must parse, through
        // appCategoryFromRawValue, to the same AppCategory that styleCategoryAppCategory gives.
        EXPECT_EQ(appCategoryFromRawValue(styleCategoryStoredValue(c.category)),
                  styleCategoryAppCategory(c.category))
            << "the clean-up finds the record under its own category";
    }
    // Lookup accepts only the exact title: lower case, other capitals, and the stored value all
    // give nullopt.
    EXPECT_EQ(styleCategoryFromTitle(u"email"), std::nullopt);
    EXPECT_EQ(styleCategoryFromTitle(u"Personal Messages"), std::nullopt);
    EXPECT_EQ(styleCategoryFromTitle(u"personalMessaging"), std::nullopt);
}

// Each application named in the application texts has its identifier in the cleanup table under
// the matching category.
TEST(StyleCategories, TheNamedApplicationsAreInTheCleanupTableUnderTheirCategory) {
    const struct {
        const char* identifier;
        StyleCategory category;
    } cases[] = {
        {"whatsapp-for-linux", StyleCategory::personalMessages},
        {"telegramdesktop", StyleCategory::personalMessages},
        {"signal-desktop", StyleCategory::personalMessages},
        {"caprine", StyleCategory::personalMessages},
        {"slack", StyleCategory::workMessages},
        {"teams-for-linux", StyleCategory::workMessages},
        {"discord", StyleCategory::workMessages},
        {"thunderbird", StyleCategory::email},
        {"org.gnome.Evolution", StyleCategory::email},
        {"org.gnome.Geary", StyleCategory::email},
        {"org.kde.kmail2", StyleCategory::email},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appCategoryForBundleID(QString::fromUtf8(c.identifier)),
                  styleCategoryAppCategory(c.category))
            << c.identifier;
    }
}

// Values from 1 to 5 each have their own text and slider position. Anything outside that range
// reads "Neutral", and its slider position is pinned to the nearer end: -1 and 0 give 1, while 6
// and 9 give 5.
TEST(StyleTexts, FormalityLevelsAndSliderPositions) {
    const struct {
        int formality;
        const char* text;
        int slider;
    } cases[] = {
        {-1, "Neutral", 1},
        {0, "Neutral", 1},
        {1, "Very casual — contractions, slang, emoji-friendly", 1},
        {2, "Casual — relaxed but clear", 2},
        {3, "Neutral — balanced tone, appropriate for most situations", 3},
        {4, "Professional — polished and clear", 4},
        {5, "Formal — no contractions, precise and structured", 5},
        {6, "Neutral", 5},
        {9, "Neutral", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StyleViewModel::formalityDescription(c.formality), QString::fromUtf8(c.text))
            << c.formality;
        EXPECT_EQ(StyleViewModel::sliderPosition(c.formality), c.slider) << c.formality;
    }
}

// The title is lower-cased into the sentence, so "Other" becomes "sound in other.".
TEST(StyleTexts, InstructionsPromptNamesTheCategoryInLowerCase) {
    const struct {
        StyleCategory category;
        const char* prompt;
    } cases[] = {
        {StyleCategory::personalMessages, "Tell Quorvel how you want to sound in personal messages."},
        {StyleCategory::workMessages, "Tell Quorvel how you want to sound in work messages."},
        {StyleCategory::email, "Tell Quorvel how you want to sound in email."},
        {StyleCategory::other, "Tell Quorvel how you want to sound in other."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StyleViewModel::instructionsPrompt(c.category), QString::fromUtf8(c.prompt));
}

TEST_F(StyleViewModelTest, OpeningCreatesOneNeutralPersonalRecordAndEveryCategoryGetsExactlyOne) {
    StyleViewModel model(m_styles);
    // Constructing the model writes one record by itself.
    ASSERT_EQ(m_styles.fetchAll().size(), 1);
    const WritingStyle first = m_styles.fetchAll().first();
    EXPECT_EQ(first.category, QStringLiteral("personalMessaging"));
    // The new record's formality is 3, the middle of the 1 to 5 scale.
    EXPECT_EQ(first.formality, 3);
    EXPECT_EQ(first.customInstructions, QString());
    EXPECT_EQ(first.exampleText, QString());
    // With no category selected, style() is the personal record.
    EXPECT_EQ(model.style(), first);

    // The second round has to find the records the first round made, not create new ones.
    for (int round = 0; round < 2; ++round) {
        for (StyleCategory category : allStyleCategories) {
            model.setSelectedCategory(category);
            EXPECT_EQ(model.style(category).id, model.style().id) << "asked again, the same record";
        }
    }
    QStringList stored;
    for (const WritingStyle& style : m_styles.fetchAll())
        stored << style.category;
    // Records are stored in the order they were first selected, which here matches the tab order.
    EXPECT_EQ(stored, (QStringList{"personalMessaging", "workMessaging", "email", "other"}));

    // A second model over the same repository creates nothing new.
    StyleViewModel reopened(m_styles);
    EXPECT_EQ(m_styles.fetchAll().size(), 4) << "a new page finds the records";
}

TEST_F(StyleViewModelTest, EditsReachTheStoreAndSurviveATabRoundTrip) {
    StyleViewModel model(m_styles);
    model.setSelectedCategory(StyleCategory::workMessages);
    model.setFormality(5);
    // Leading spaces, a newline, an emoji and a non-breaking space are stored without trimming.
    model.setCustomInstructions(QStringLiteral("  Short.\nNo emoji 👍 \u00a0"));
    model.setSelectedCategory(StyleCategory::email);
    // Email has its own record, whose instructions are still empty.
    EXPECT_EQ(model.style().customInstructions, QString());
    model.setSelectedCategory(StyleCategory::workMessages);
    EXPECT_EQ(model.style().customInstructions, QStringLiteral("  Short.\nNo emoji 👍 \u00a0"));
    EXPECT_EQ(model.style().formality, 5);
    EXPECT_EQ(m_styles.fetchByCategory(QStringLiteral("workMessaging"))->customInstructions,
              model.style().customInstructions);

    // 0 is written as 1, the nearest end of the range.
    model.setFormality(0);
    EXPECT_EQ(m_styles.fetchByCategory(QStringLiteral("workMessaging"))->formality, 1)
        << "a slider value is kept within 1...5";
}

TEST_F(StyleViewModelTest, AStoredFormalityOutOfRangeIsKeptUntilTheUserMovesTheSlider) {
    // Each case uses a fresh store, so the model sees only the one inserted record.
    for (int stored : {0, 9}) {
        auto store = ModelContainer::openInMemory();
        WritingStyle style = WritingStyle::create(QStringLiteral("personalMessaging"));
        style.formality = stored;
        store->writingStyles().insert(style);

        StyleViewModel model(store->writingStyles());
        EXPECT_EQ(model.style().formality, stored);
        // The new value differs from the slider's shown position, so this is a real move. Stored 0
        // shows at 1, so 2 is set; stored 9 shows at 5, so 4 is set.
        model.setFormality(StyleViewModel::sliderPosition(stored) == 1 ? 2 : 4);
        EXPECT_EQ(store->writingStyles().fetchAll().first().formality, stored == 0 ? 2 : 4);
    }
}

TEST_F(StyleViewModelTest, TheFirstRecordOfACategoryWins) {
    WritingStyle first = WritingStyle::create(QStringLiteral("email"));
    first.customInstructions = QStringLiteral("first");
    WritingStyle second = WritingStyle::create(QStringLiteral("email"));
    second.customInstructions = QStringLiteral("second");
    m_styles.insert(first);
    m_styles.insert(second);

    StyleViewModel model(m_styles);
    model.setSelectedCategory(StyleCategory::email);
    EXPECT_EQ(model.style().id, first.id);
    model.setFormality(2);
    const QList<WritingStyle> stored = m_styles.fetchAll();
    // Three records: the two email records plus the personal one the model created. The checks
    // rely on fetchAll returning the email records first, in insertion order.
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(0).formality, 2);
    EXPECT_EQ(stored.at(1).formality, 3) << "the second record is left alone";
}

TEST_F(StyleViewModelTest, FollowsChangesMadeElsewhereButNeverEchoesItsOwn) {
    StyleViewModel model(m_styles);
    QSignalSpy changed(&model, &StyleViewModel::styleChanged);
    model.setCustomInstructions(QStringLiteral("mine"));
    // Processing events lets any queued notice of the model's own write arrive; none may emit
    // styleChanged.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);

    WritingStyle elsewhere = model.style();
    elsewhere.customInstructions = QStringLiteral("theirs");
    // Writes through the repository directly, as another part of the program would.
    m_styles.update(elsewhere);
    EXPECT_EQ(changed.count(), 0) << "picked up on the next turn, not inside the write";
    QCoreApplication::processEvents();
    // Exactly one emission, and the model now holds the other writer's text.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.style().customInstructions, QStringLiteral("theirs"));
}

} // namespace
} // namespace quorvel
