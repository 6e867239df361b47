#pragma once

#include "ui/design/DesignTokens.h"

#include <QString>

class QApplication;
class QWidget;

namespace quorvel {

/// The look of every window: Fusion, a dark palette and one style sheet generated from the
/// tokens. The program and the widget tests call `apply()` once after creating the QApplication.
///
/// Widgets choose their look through the dynamic property `qvRole`:
///
///     DesignSystem::setRole(page, QVRole::page);                       // background
///     DesignSystem::setTextColor(label, ColorToken::qvTextSecondary);  // qvRole="qvTextSecondary"
///
/// Roles: the colour token names (text colour of labels and buttons), and the component roles in
/// `QVRole`. Fonts are set in code (Font.h), never by the sheet.
class DesignSystem {
public:
    /// Fusion, the dark palette, the default font and the style sheet on `app`. Idempotent.
    static void apply(QApplication& app);
    /// The same on the running QApplication.
    static void apply();

    /// The style sheet built from the tokens.
    static QString styleSheet();

    /// Sets `qvRole` and re-polishes the widget so the sheet's rule takes effect.
    static void setRole(QWidget* widget, const QString& role);
    /// `setRole(widget, DesignTokens::name(token))`: the widget's text in that colour.
    static void setTextColor(QWidget* widget, ColorToken token);
};

/// Component roles of the style sheet (values of the `qvRole` property).
namespace QVRole {
/// A page or window background of qvBackground.
inline const QString page = QStringLiteral("page");
/// A transparent container inside a page (scroll-area contents).
inline const QString clear = QStringLiteral("clear");
/// Filled with qvAccent, label in qvBackground (the prominent button).
inline const QString primaryButton = QStringLiteral("primaryButton");
/// A bordered button: raised fill, hairline border, qvTextSecondary label.
inline const QString borderedButton = QStringLiteral("borderedButton");
/// No chrome at all: only the label or icon.
inline const QString plainButton = QStringLiteral("plainButton");
/// A small square icon button on qvSurfaceRaised, radius 4 (a history row's copy button).
inline const QString chipButton = QStringLiteral("chipButton");
/// A multi-line editor without its own background (the box around it is painted).
inline const QString editor = QStringLiteral("editor");
/// A single-line field without border (placed in a painted box).
inline const QString plainField = QStringLiteral("plainField");
} // namespace QVRole

} // namespace quorvel
