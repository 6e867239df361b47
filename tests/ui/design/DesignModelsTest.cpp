// The design system's rules, without a display: token values, the status dot's states, the
// toggle's value and accessible text, and the symbol table against the installed icon theme.
#include "ui/design/DesignTokens.h"
#include "ui/design/StatusDotModel.h"
#include "ui/design/SymbolTable.h"
#include "ui/design/ToggleModel.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Each row gives a colour token's red, green, blue and alpha in the range 0 to 1. EXPECT_DOUBLE_EQ
// tolerates only a few units in the last place, so the token must carry these values almost
// exactly, not merely to display precision.
TEST(DesignTokens, ColourConstructionsGiveTheDocumentedComponents) {
    const struct {
        ColorToken token;
        std::array<double, 4> rgba;
    } cases[] = {
        {ColorToken::qvBackground, {0.08, 0.08, 0.08, 1}},
        {ColorToken::qvSurface, {0.12, 0.12, 0.12, 1}},
        {ColorToken::qvSurfaceRaised, {0.16, 0.16, 0.16, 1}},
        {ColorToken::qvSurfaceSelected, {0.2, 0.2, 0.2, 1}},
        {ColorToken::qvBorder, {1, 1, 1, 0.08}},
        {ColorToken::qvBadgeFill, {1, 1, 1, 0.04}},
        {ColorToken::qvTextPrimary, {1, 1, 1, 0.92}},
        {ColorToken::qvTextSecondary, {1, 1, 1, 0.55}},
        {ColorToken::qvTextTertiary, {1, 1, 1, 0.35}},
        {ColorToken::qvDanger, {0.95, 0.3, 0.3, 1}},
        {ColorToken::qvWarning, {0.95, 0.65, 0.2, 1}},
        {ColorToken::qvSuccess, {0.3, 0.85, 0.55, 1}},
        {ColorToken::qvStatusIdle, {1, 1, 1, 0.55}},
        {ColorToken::qvAccent, {1, 1, 1, 1}},
    };
    // The row count must equal allColorTokens.size(), so a token added without a row here fails.
    // ASSERT stops the test before the loop runs on an incomplete table.
    ASSERT_EQ(std::size(cases), allColorTokens.size());
    for (const auto& c : cases) {
        // The components are indexed 0 to 3 in the same order as the table, alpha last.
        const auto rgba = DesignTokens::color(c.token).rgba();
        // The streamed token name and index point at the one component that differs, for example
        // "qvBorder component 3" for its alpha of 0.08.
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(rgba[i], c.rgba[i])
                << DesignTokens::name(c.token).toStdString() << " component " << i;
    }
    // name() returns the enumerator's own spelling, the same text DesignWidgetsTest expects in a
    // label's qvRole property.
    EXPECT_EQ(DesignTokens::name(ColorToken::qvStatusIdle), QStringLiteral("qvStatusIdle"));
}

// Each font token is checked for both its pixel size and its weight, so two tokens that share a
// size, such as qvBody and qvBodyMedium at 15, differ only in weight.
TEST(DesignTokens, FontsHaveTheDocumentedSizesAndWeights) {
    const struct {
        FontToken token;
        int size;
        FontWeight weight;
    } cases[] = {
        {FontToken::qvPageTitle, 28, FontWeight::bold},
        {FontToken::qvHeadline, 20, FontWeight::semibold},
        {FontToken::qvSectionTitle, 16, FontWeight::semibold},
        {FontToken::qvBody, 15, FontWeight::regular},
        {FontToken::qvBodyMedium, 15, FontWeight::medium},
        {FontToken::qvSubtitle, 14, FontWeight::regular},
        {FontToken::qvCaption, 13, FontWeight::regular},
        {FontToken::qvLabel, 13, FontWeight::medium},
    };
    // This is the same count guard as for colours: a font token added without a row here fails the
    // test.
    ASSERT_EQ(std::size(cases), allFontTokens.size());
    for (const auto& c : cases) {
        EXPECT_EQ(DesignTokens::font(c.token).pixelSize, c.size) << DesignTokens::name(c.token).toStdString();
        EXPECT_EQ(DesignTokens::font(c.token).weight, c.weight) << DesignTokens::name(c.token).toStdString();
    }
}

// Only recording has a halo, at full opacity 1. Both processing states share the warning colour
// and show no halo.
TEST(StatusDotModel, ColourAndHaloForEachState) {
    const struct {
        RecordingState state;
        ColorToken color;
        double halo;
    } cases[] = {
        {RecordingState::idle, ColorToken::qvStatusIdle, 0},
        {RecordingState::recording, ColorToken::qvDanger, 1},
        {RecordingState::processing, ColorToken::qvWarning, 0},
        {RecordingState::processingHandsFree, ColorToken::qvWarning, 0},
    };
    for (const auto& c : cases) {
        // The state is printed as its integer so a failing row can be told apart. Exact comparison
        // of the halo is sound because 0 and 1 are exactly representable.
        EXPECT_EQ(StatusDotModel::colorToken(c.state), c.color) << int(c.state);
        EXPECT_EQ(StatusDotModel::haloOpacity(c.state), c.halo) << int(c.state);
    }
}

// A default-constructed toggle is off. setOn returns whether the value changed, so a repeated
// value reports false.
TEST(ToggleModel, ValueAndAccessibleText) {
    ToggleModel toggle;
    EXPECT_FALSE(toggle.isOn());
    EXPECT_EQ(toggle.accessibleValue(), QStringLiteral("off"));
    EXPECT_FALSE(toggle.setOn(false)) << "setting the same value is no change";
    EXPECT_TRUE(toggle.setOn(true));
    EXPECT_EQ(toggle.accessibleValue(), QStringLiteral("on"));
    // toggle() flips the value, here from on back to off.
    toggle.toggle();
    EXPECT_FALSE(toggle.isOn());
    // The bool constructor sets the starting value.
    EXPECT_EQ(ToggleModel(true).accessibleValue(), QStringLiteral("on"));
}

// The knob's x at progress 0 is 2, and at progress 1 it is 40 - 18 - 2 = 20. These numbers
// describe a 40-wide track with an 18-wide knob inset by 2 at either end.
TEST(ToggleModel, KnobRestsTwoPointsInsideEitherEndAndTheSpringSettles) {
    EXPECT_DOUBLE_EQ(ToggleModel::knobX(0), 2);
    EXPECT_DOUBLE_EQ(ToggleModel::knobX(1), 40 - 18 - 2);
    EXPECT_DOUBLE_EQ(ToggleModel::springProgress(0), 0);
    EXPECT_DOUBLE_EQ(ToggleModel::springProgress(1), 1);
    // Samples the spring at the 99 inner points from 0.01 to 0.99 and keeps the largest value.
    double peak = 0;
    for (int step = 1; step < 100; ++step)
        peak = std::max(peak, ToggleModel::springProgress(step / 100.0));
    // The overshoot must stay under 10 %: the peak lies strictly between 1.0 and 1.1.
    EXPECT_GT(peak, 1.0) << "an underdamped spring overshoots";
    EXPECT_LT(peak, 1.1);
    // By 0.99 the spring has settled to within 0.001 of its rest value.
    EXPECT_NEAR(ToggleModel::springProgress(0.99), 1.0, 0.001);
}

// Every symbol named below must map to a readable file whose name ends in "-symbolic.svg".
TEST(SymbolTable, EverySymbolTheInterfaceNamesHasAnInstalledIcon) {
    const char* used[] = {"house",
                          "scissors",
                          "textformat",
                          "note.text",
                          "gear",
                          "questionmark.circle",
                          "waveform",
                          "bolt.fill",
                          "checkmark",
                          "speedometer",
                          "doc.on.doc",
                          "trash",
                          "mic.fill",
                          "plus",
                          "magnifyingglass",
                          "text.quote",
                          "xmark.circle.fill",
                          "pencil",
                          "info.circle.fill",
                          "exclamationmark.triangle.fill",
                          "checkmark.circle.fill",
                          "circle",
                          "chevron.right",
                          "eye",
                          "eye.slash",
                          "globe",
                          "lock.shield.fill",
                          "hand.point.up.fill",
                          "power",
                          "macwindow",
                          "doc.on.clipboard",
                          "keyboard",
                          "arrow.triangle.branch",
                          "waveform.circle.fill",
                          "desktopcomputer",
                          "play.fill",
                          "stop.fill",
                          "text.cursor",
                          "arrow.up.circle.fill",
                          "info.circle"};
    // The ASSERT on has_value ends the test before the dereference of an empty optional when
    // checking readability.
    for (const char* symbol : used) {
        const auto path = SymbolTable::filePath(QString::fromLatin1(symbol));
        ASSERT_TRUE(path.has_value()) << symbol;
        EXPECT_TRUE(QFileInfo(*path).isReadable()) << symbol;
        EXPECT_TRUE(path->endsWith(QStringLiteral("-symbolic.svg"))) << symbol;
    }
    // The table's own entries are checked too, so no symbol in it lacks a file, even one the list
    // above omits.
    for (const QString& symbol : SymbolTable::symbols())
        EXPECT_TRUE(SymbolTable::filePath(symbol).has_value()) << symbol.toStdString();
    // Adwaita draws information as a light bulb and "update available" as a badge: ours read as
    // an "i" and an up arrow in a circle.
    for (const char* symbol : {"info.circle", "info.circle.fill", "arrow.up.circle.fill"})
        EXPECT_TRUE(
            SymbolTable::filePath(QString::fromLatin1(symbol))->startsWith(QStringLiteral(":/quorvel/")))
            << symbol;
    // An unknown name gives no icon name rather than a fallback.
    EXPECT_FALSE(SymbolTable::iconName(u"no.such.symbol").has_value());
    // "House" differs from the listed "house" only in its capital letter.
    EXPECT_FALSE(SymbolTable::filePath(u"House").has_value()) << "names are case-sensitive";
}

} // namespace
} // namespace quorvel
