/*
 * Gives each colour and font token its fixed definition and its name. The three helpers fill a
 * ColorDefinition in one of its three constructions, and rgba() turns any construction into red,
 * green, blue and alpha in 0...1. Each lookup is a switch over its enum with a fallback return
 * after it, which is reached only for a value outside the listed enumerators.
 */
#include "ui/design/DesignTokens.h"

namespace quorvel {

namespace {
using C = ColorDefinition::Construction;

// Only `value` is set. The red, green and blue fields stay 0, because rgba() reads `value` for a
// grey.
constexpr ColorDefinition grey(double level) {
    return {C::grey, level};
}
constexpr ColorDefinition white(double opacity) {
    return {C::whiteAtOpacity, opacity};
}
// The 1.0 goes into `value`, which rgba() ignores for srgb. Alpha is always 1.0.
constexpr ColorDefinition srgb(double r, double g, double b) {
    return {C::srgb, 1.0, r, g, b};
}
} // namespace

// Worked examples: grey(0.12) gives {0.12, 0.12, 0.12, 1} and white(0.08) gives {1, 1, 1, 0.08}.
std::array<double, 4> ColorDefinition::rgba() const {
    switch (construction) {
    case C::grey:
        return {value, value, value, 1.0};
    case C::whiteAtOpacity:
        return {1.0, 1.0, 1.0, value};
    case C::srgb:
        // srgb leaves the switch, so the return below serves it and also any construction outside
        // the enum.
        break;
    }
    return {red, green, blue, 1.0};
}

// qvStatusIdle and qvTextSecondary return equal definitions but stay separate cases, so one can
// change without the other.
ColorDefinition DesignTokens::color(ColorToken token) {
    switch (token) {
    case ColorToken::qvBackground:
        return grey(0.08);
    case ColorToken::qvSurface:
        return grey(0.12);
    case ColorToken::qvSurfaceRaised:
        return grey(0.16);
    case ColorToken::qvSurfaceSelected:
        return grey(0.2);
    // The white-at-opacity tokens are translucent. Drawn with source-over blending on qvSurface
    // (grey 0.12), qvBorder gives 0.12 + 0.08 × (1 − 0.12) ≈ 0.19 per channel.
    case ColorToken::qvBorder:
        return white(0.08);
    case ColorToken::qvBadgeFill:
        return white(0.04);
    case ColorToken::qvTextPrimary:
        return white(0.92);
    case ColorToken::qvTextSecondary:
        return white(0.55);
    case ColorToken::qvTextTertiary:
        return white(0.35);
    case ColorToken::qvDanger:
        return srgb(0.95, 0.3, 0.3);
    case ColorToken::qvWarning:
        return srgb(0.95, 0.65, 0.2);
    case ColorToken::qvSuccess:
        return srgb(0.3, 0.85, 0.55);
    case ColorToken::qvStatusIdle:
        return white(0.55);
    case ColorToken::qvAccent:
        return white(1.0);
    }
    // Opaque black, only for a value outside ColorToken.
    return grey(0);
}

// Sizes are pixel sizes. Font::system applies them with setPixelSize, so qvPageTitle becomes a 28
// px bold font.
FontDefinition DesignTokens::font(FontToken token) {
    switch (token) {
    case FontToken::qvPageTitle:
        return {28, FontWeight::bold};
    case FontToken::qvHeadline:
        return {20, FontWeight::semibold};
    case FontToken::qvSectionTitle:
        return {16, FontWeight::semibold};
    case FontToken::qvBody:
        return {15, FontWeight::regular};
    case FontToken::qvBodyMedium:
        return {15, FontWeight::medium};
    case FontToken::qvSubtitle:
        return {14, FontWeight::regular};
    case FontToken::qvCaption:
        return {13, FontWeight::regular};
    case FontToken::qvLabel:
        return {13, FontWeight::medium};
    }
    // Fallback equal to qvCaption, only for a value outside FontToken.
    return {13, FontWeight::regular};
}

// The returned strings spell the enumerators exactly. DesignSystem::setTextColor sets `qvRole` to
// this name, so renaming a token changes the role that widgets are given.
QString DesignTokens::name(ColorToken token) {
    switch (token) {
    case ColorToken::qvBackground:
        return QStringLiteral("qvBackground");
    case ColorToken::qvSurface:
        return QStringLiteral("qvSurface");
    case ColorToken::qvSurfaceRaised:
        return QStringLiteral("qvSurfaceRaised");
    case ColorToken::qvSurfaceSelected:
        return QStringLiteral("qvSurfaceSelected");
    case ColorToken::qvBorder:
        return QStringLiteral("qvBorder");
    case ColorToken::qvBadgeFill:
        return QStringLiteral("qvBadgeFill");
    case ColorToken::qvTextPrimary:
        return QStringLiteral("qvTextPrimary");
    case ColorToken::qvTextSecondary:
        return QStringLiteral("qvTextSecondary");
    case ColorToken::qvTextTertiary:
        return QStringLiteral("qvTextTertiary");
    case ColorToken::qvDanger:
        return QStringLiteral("qvDanger");
    case ColorToken::qvWarning:
        return QStringLiteral("qvWarning");
    case ColorToken::qvSuccess:
        return QStringLiteral("qvSuccess");
    case ColorToken::qvStatusIdle:
        return QStringLiteral("qvStatusIdle");
    case ColorToken::qvAccent:
        return QStringLiteral("qvAccent");
    }
    // Empty string, only for a value outside ColorToken.
    return {};
}

QString DesignTokens::name(FontToken token) {
    switch (token) {
    case FontToken::qvPageTitle:
        return QStringLiteral("qvPageTitle");
    case FontToken::qvHeadline:
        return QStringLiteral("qvHeadline");
    case FontToken::qvSectionTitle:
        return QStringLiteral("qvSectionTitle");
    case FontToken::qvBody:
        return QStringLiteral("qvBody");
    case FontToken::qvBodyMedium:
        return QStringLiteral("qvBodyMedium");
    case FontToken::qvSubtitle:
        return QStringLiteral("qvSubtitle");
    case FontToken::qvCaption:
        return QStringLiteral("qvCaption");
    case FontToken::qvLabel:
        return QStringLiteral("qvLabel");
    }
    return {};
}

} // namespace quorvel
