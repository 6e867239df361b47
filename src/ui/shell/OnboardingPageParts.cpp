/*
 * Builds the widgets that every wizard page shares. `column` turns a page into a transparent
 * vertical layout with no margins. The other helpers make labels and symbols for it. Callers add
 * each one either centred at its own width through `addCentred`, or at full width with
 * `addWidget`, so that wrapping text wraps at the page edge. Each helper returns a new widget with
 * no parent, and the layout it joins then reparents it to the page.
 */
#include "ui/shell/OnboardingPageParts.h"

#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvel {

QVBoxLayout* OnboardingPageParts::column(QWidget* page, int spacing) {
    DesignSystem::setRole(page, QVRole::clear);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Centred vertically only: the column keeps the full page width, so texts wrap at it.
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

void OnboardingPageParts::addCentred(QVBoxLayout* column, QWidget* widget) {
    // AlignHCenter keeps the widget at its size hint instead of stretching it to the column width.
    column->addWidget(widget, 0, Qt::AlignHCenter);
}

QVLabel* OnboardingPageParts::title(const QString& text) {
    auto* label = new QVLabel(text, Font::system(titleSize, FontWeight::bold), ColorToken::qvTextPrimary);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QVLabel* OnboardingPageParts::largeTitle(const QString& text) {
    auto* label =
        new QVLabel(text, Font::system(largeTitleSize, FontWeight::bold), ColorToken::qvTextPrimary);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QVLabel* OnboardingPageParts::text(const QString& text, ColorToken color) {
    auto* label = new QVLabel(text, Font::system(bodySize), color);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QVSymbol* OnboardingPageParts::symbol(const QString& name, int pixelSize, const QColor& color) {
    return new QVSymbol(name, pixelSize, color);
}

// A chevron goes only between neighbouring symbols, so three steps give five widgets and an empty
// list gives an empty row.
QWidget* OnboardingPageParts::stepRow(const QStringList& symbols) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("onboardingStepRow"));
    DesignSystem::setRole(row, QVRole::clear);
    auto* layout = new QHBoxLayout(row);
    // The 4 px top margin sets the row a little apart from the element above it.
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        layout->addWidget(symbol(symbols[i], 16, Color::qvTextTertiary()), 0, Qt::AlignVCenter);
        if (i + 1 < symbols.size())
            layout->addWidget(symbol(QStringLiteral("chevron.right"), 11, Color::qvTextTertiary()), 0,
                              Qt::AlignVCenter);
    }
    return row;
}

} // namespace quorvel
