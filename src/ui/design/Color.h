#pragma once

#include "ui/design/DesignTokens.h"

#include <QColor>

namespace quorvel {

/// The colour tokens as QColors. Each is created once, on first use, and shared afterwards (a
/// function-local static: safe when two first uses race); tokens with equal values are still
/// separate constants.
///
///     painter.fillRect(rect, Color::qvSurface());
///     QColor tint = Color::of(ColorToken::qvTextSecondary);
///
/// The `system*` colours stand in for the desktop's named colours (dark appearance) where a page
/// asks for "the system blue" rather than a token. Main thread (QColor is plain data).
class Color {
public:
    static const QColor& of(ColorToken token);

    static const QColor& qvBackground();
    static const QColor& qvSurface();
    static const QColor& qvSurfaceRaised();
    static const QColor& qvSurfaceSelected();
    static const QColor& qvBorder();
    static const QColor& qvBadgeFill();
    static const QColor& qvTextPrimary();
    static const QColor& qvTextSecondary();
    static const QColor& qvTextTertiary();
    static const QColor& qvDanger();
    static const QColor& qvWarning();
    static const QColor& qvSuccess();
    static const QColor& qvStatusIdle();
    static const QColor& qvAccent();

    static const QColor& systemBlue();
    static const QColor& systemGreen();
    static const QColor& systemYellow();
    static const QColor& systemOrange();
    static const QColor& systemPurple();
    static const QColor& systemTeal();
    static const QColor& systemRed();

    /// `color` with its alpha multiplied by `opacity`.
    static QColor withOpacity(const QColor& color, double opacity);
    /// The colour `t` of the way from `from` to `to` (0...1), alpha included.
    static QColor mix(const QColor& from, const QColor& to, double t);
    /// The colour as `rgba(r, g, b, a)` with a in 0...255, for style sheets.
    static QString css(const QColor& color);
};

} // namespace quorvel
