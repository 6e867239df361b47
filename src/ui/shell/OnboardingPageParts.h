#pragma once

#include "ui/design/DesignTokens.h"

#include <QColor>
#include <QString>
#include <QStringList>

class QVBoxLayout;
class QWidget;

namespace quorvel {

class QVLabel;
class QVSymbol;

/// The pieces every wizard page is made of: a centred column, titles and texts in the desktop's
/// type sizes, tinted symbols and the step row of the shortcut pages. Main thread.
struct OnboardingPageParts {
    /// Element spacing of the welcome, permission and summary pages, and of all the others.
    static constexpr int compactSpacing = 16;
    static constexpr int relaxedSpacing = 20;

    /// The type sizes the pages use (title and large title are bold).
    static constexpr int bodySize = 13;
    static constexpr int titleSize = 22;
    static constexpr int largeTitleSize = 26;

    /// A transparent page whose content column is centred both ways with `spacing` between
    /// elements; add elements with `addCentred`.
    static QVBoxLayout* column(QWidget* page, int spacing);
    /// Adds `widget` to the column, centred horizontally at its own width. Wrapping texts go in
    /// with `addWidget`, so they take the column's width.
    static void addCentred(QVBoxLayout* column, QWidget* widget);

    static QVLabel* title(const QString& text);
    static QVLabel* largeTitle(const QString& text);
    /// Body text, centred, wrapping at the page's width.
    static QVLabel* text(const QString& text, ColorToken color = ColorToken::qvTextSecondary);
    static QVSymbol* symbol(const QString& name, int pixelSize, const QColor& color);
    /// The shortcut pages' row of step symbols joined by chevrons.
    static QWidget* stepRow(const QStringList& symbols);
};

} // namespace quorvel
