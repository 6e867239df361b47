/*
 * Turns the design tokens into QColors. Each accessor, generated by a macro, builds its colour
 * from DesignTokens on its first call and keeps it in its own static, so every later call returns
 * the same object. of() routes a token value to its accessor, and the remaining functions are
 * stateless helpers for opacity, blending and style-sheet text.
 */
#include "ui/design/Color.h"

namespace quorvel {

namespace {
QColor make(ColorToken token) {
    // The four rgba components go to fromRgbF, so they are read as fractions in 0...1.
    const auto [r, g, b, a] = DesignTokens::color(token).rgba();
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
} // namespace

#define QV_COLOR_TOKEN(name)                                                                                 \
    const QColor& Color::name() {                                                                            \
        static const QColor color = make(ColorToken::name);                                                  \
        return color;                                                                                        \
    }

QV_COLOR_TOKEN(qvBackground)
QV_COLOR_TOKEN(qvSurface)
QV_COLOR_TOKEN(qvSurfaceRaised)
QV_COLOR_TOKEN(qvSurfaceSelected)
QV_COLOR_TOKEN(qvBorder)
QV_COLOR_TOKEN(qvBadgeFill)
QV_COLOR_TOKEN(qvTextPrimary)
QV_COLOR_TOKEN(qvTextSecondary)
QV_COLOR_TOKEN(qvTextTertiary)
QV_COLOR_TOKEN(qvDanger)
QV_COLOR_TOKEN(qvWarning)
QV_COLOR_TOKEN(qvSuccess)
QV_COLOR_TOKEN(qvStatusIdle)
QV_COLOR_TOKEN(qvAccent)
#undef QV_COLOR_TOKEN

const QColor& Color::of(ColorToken token) {
    // Each case returns the named accessor, so of(token) and that accessor hand back the same
    // shared object.
    switch (token) {
    case ColorToken::qvBackground:
        return qvBackground();
    case ColorToken::qvSurface:
        return qvSurface();
    case ColorToken::qvSurfaceRaised:
        return qvSurfaceRaised();
    case ColorToken::qvSurfaceSelected:
        return qvSurfaceSelected();
    case ColorToken::qvBorder:
        return qvBorder();
    case ColorToken::qvBadgeFill:
        return qvBadgeFill();
    case ColorToken::qvTextPrimary:
        return qvTextPrimary();
    case ColorToken::qvTextSecondary:
        return qvTextSecondary();
    case ColorToken::qvTextTertiary:
        return qvTextTertiary();
    case ColorToken::qvDanger:
        return qvDanger();
    case ColorToken::qvWarning:
        return qvWarning();
    case ColorToken::qvSuccess:
        return qvSuccess();
    case ColorToken::qvStatusIdle:
        return qvStatusIdle();
    case ColorToken::qvAccent:
        return qvAccent();
    }
    // Reached only for a value outside the listed enumerators; such a value gets the primary text
    // colour.
    return qvTextPrimary();
}

// The desktop's named colours in their dark-appearance values.
#define QV_SYSTEM_COLOR(name, r, g, b)                                                                       \
    const QColor& Color::name() {                                                                            \
        static const QColor color(r, g, b);                                                                  \
        return color;                                                                                        \
    }

// These take 0...255 integer channels, unlike the tokens' fractions.
QV_SYSTEM_COLOR(systemBlue, 10, 132, 255)
QV_SYSTEM_COLOR(systemGreen, 48, 209, 88)
QV_SYSTEM_COLOR(systemYellow, 255, 214, 10)
QV_SYSTEM_COLOR(systemOrange, 255, 159, 10)
QV_SYSTEM_COLOR(systemPurple, 191, 90, 242)
QV_SYSTEM_COLOR(systemTeal, 64, 200, 224)
QV_SYSTEM_COLOR(systemRed, 255, 69, 58)
#undef QV_SYSTEM_COLOR

QColor Color::withOpacity(const QColor& color, double opacity) {
    QColor result = color;
    // Multiplies the alpha rather than replacing it: a colour at alpha 0.5 with opacity 0.3 ends
    // at 0.15.
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

QColor Color::mix(const QColor& from, const QColor& to, double t) {
    // Straight per-channel interpolation with no clamping of t; at t = 0.5, black and white give
    // mid grey.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

QString Color::css(const QColor& color) {
    // Qt's integer channels keep alpha in 0...255, so opaque white prints as rgba(255, 255, 255,
    // 255).
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace quorvel
