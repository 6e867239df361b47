#pragma once

#include <QString>

#include <array>

namespace quorvel {

/// The fourteen colour tokens of the interface. Pages name colours by token; `Color` (Color.h)
/// turns a token into a QColor and the style sheet selects them by name. The interface is always
/// dark: the values are fixed and never follow the desktop's appearance.
enum class ColorToken {
    qvBackground,      ///< windows, pages, sidebar, sheets; labels on accent-filled buttons
    qvSurface,         ///< cards, boxes, editor backgrounds
    qvSurfaceRaised,   ///< hover and selection fills, copy buttons, key pills
    qvSurfaceSelected, ///< icon tile of a selected option card
    qvBorder,          ///< hairlines around cards and fields, separators, row dividers
    qvBadgeFill,       ///< the shortcut badge of a menu row
    qvTextPrimary,     ///< primary text and icons
    qvTextSecondary,   ///< secondary text, descriptions, unselected labels and icons
    qvTextTertiary,    ///< hints, placeholders, badges, disabled rows
    qvDanger,          ///< errors, destructive labels; the status dot while recording
    qvWarning,         ///< warnings; the status dot while processing
    qvSuccess,         ///< granted, success marks, the selected-engine check
    qvStatusIdle,      ///< the status dot when idle (same value as qvTextSecondary, own token)
    qvAccent,          ///< fill or tint of primary buttons
};

inline constexpr std::array<ColorToken, 14> allColorTokens{
    ColorToken::qvBackground,      ColorToken::qvSurface,       ColorToken::qvSurfaceRaised,
    ColorToken::qvSurfaceSelected, ColorToken::qvBorder,        ColorToken::qvBadgeFill,
    ColorToken::qvTextPrimary,     ColorToken::qvTextSecondary, ColorToken::qvTextTertiary,
    ColorToken::qvDanger,          ColorToken::qvWarning,       ColorToken::qvSuccess,
    ColorToken::qvStatusIdle,      ColorToken::qvAccent};

/// How a colour token is made, and from what; the construction is part of its definition.
struct ColorDefinition {
    enum class Construction {
        grey,           ///< red = green = blue = `value`, opaque
        whiteAtOpacity, ///< pure white with opacity `value`, letting the surface below show
        srgb,           ///< red, green, blue in sRGB, opaque
    };
    Construction construction;
    double value = 0;                    ///< grey level or opacity
    double red = 0, green = 0, blue = 0; ///< srgb only

    /// The components as red, green, blue, alpha in 0...1.
    std::array<double, 4> rgba() const;
};

/// The eight font tokens: Inter (or the system sans) at a pixel size and weight.
enum class FontToken {
    qvPageTitle,    ///< 28 bold: page titles, the home greeting
    qvHeadline,     ///< 20 semibold: card headlines
    qvSectionTitle, ///< 16 semibold: section, sheet and empty-state titles
    qvBody,         ///< 15 regular: editors, bubbles, field text
    qvBodyMedium,   ///< 15 medium: emphasised body text
    qvSubtitle,     ///< 14 regular: page subtitles, descriptions, empty-state text
    qvCaption,      ///< 13 regular: captions, row metadata
    qvLabel,        ///< 13 medium: field labels, small headers
};

inline constexpr std::array<FontToken, 8> allFontTokens{
    FontToken::qvPageTitle,  FontToken::qvHeadline, FontToken::qvSectionTitle, FontToken::qvBody,
    FontToken::qvBodyMedium, FontToken::qvSubtitle, FontToken::qvCaption,      FontToken::qvLabel};

enum class FontWeight { regular, medium, semibold, bold };

struct FontDefinition {
    int pixelSize;
    FontWeight weight;
};

/// Plain data, any thread.
struct DesignTokens {
    static ColorDefinition color(ColorToken token);
    static FontDefinition font(FontToken token);
    /// The token's name as written in code and in the style sheet ("qvTextSecondary").
    static QString name(ColorToken token);
    static QString name(FontToken token);
};

} // namespace quorvel
