// The design system's components, tokens and symbols on one sheet each.
#include "SnapshotRegistry.h"

#include "ui/design/AppImages.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVCard.h"
#include "ui/design/QVElidedLabel.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVMenuRow.h"
#include "ui/design/QVSeparator.h"
#include "ui/design/QVStatusDot.h"
#include "ui/design/QVSymbol.h"
#include "ui/design/QVToggle.h"
#include "ui/design/SymbolTable.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace quorvel;

namespace {
// Builds the bare sheet each design snapshot lays out on. The page role gives it the design
// system's page look, and WA_StyledBackground lets a plain QWidget paint a styled background at
// all. The caller owns the returned widget.
std::unique_ptr<QWidget> page() {
    auto widget = std::make_unique<QWidget>();
    DesignSystem::setRole(widget.get(), QVRole::page);
    widget->setAttribute(Qt::WA_StyledBackground);
    return widget;
}
} // namespace

// Every widget and layout below is handed to a layout under the sheet, so the sheet owns them all
// and deleting it frees the whole picture.
QUORVEL_SNAPSHOT("design-components", QSize(640, 720)) {
    auto sheet = page();
    auto* column = new QVBoxLayout(sheet.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(
        new QVLabel(QStringLiteral("Components"), FontToken::qvPageTitle, ColorToken::qvTextPrimary));

    // The card's content keeps zero layout margins, so any inset around the two labels comes from
    // QVCard alone.
    auto* cardContent = new QWidget;
    auto* cardColumn = new QVBoxLayout(cardContent);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->addWidget(
        new QVLabel(QStringLiteral("A card"), FontToken::qvSectionTitle, ColorToken::qvTextPrimary));
    cardColumn->addWidget(new QVLabel(QStringLiteral("Content padded 12 on a surface with a hairline."),
                                      FontToken::qvCaption, ColorToken::qvTextSecondary));
    column->addWidget(new QVCard(cardContent));

    // The three rows vary the optional shortcut text (absent on the first) and the boolean
    // argument (true only on the second), so each variant appears once. The separator sits between
    // the two groups.
    auto* menu = new QWidget;
    auto* menuColumn = new QVBoxLayout(menu);
    menuColumn->setContentsMargins(0, 0, 0, 0);
    menuColumn->setSpacing(2);
    menuColumn->addWidget(
        new QVMenuRow(QStringLiteral("macwindow"), QStringLiteral("Dashboard"), std::nullopt, false, {}));
    menuColumn->addWidget(new QVMenuRow(QStringLiteral("doc.on.clipboard"),
                                        QStringLiteral("Paste Last Transcript"),
                                        QStringLiteral("Alt + Super + V"), true, {}));
    menuColumn->addWidget(new QVSeparator);
    menuColumn->addWidget(new QVMenuRow(QStringLiteral("power"), QStringLiteral("Quit Quorvel"),
                                        QStringLiteral("Ctrl + Q"), false, {}));
    column->addWidget(new QVCard(menu));

    // Each of the four recording states adds a dot and then its caption, so the row holds eight
    // widgets. The trailing stretch packs them to the left.
    auto* dots = new QHBoxLayout;
    dots->setSpacing(12);
    const std::pair<RecordingState, const char*> states[] = {
        {RecordingState::idle, "Idle"},
        {RecordingState::recording, "Recording"},
        {RecordingState::processing, "Processing"},
        {RecordingState::processingHandsFree, "Finishing"}};
    for (const auto& [state, name] : states) {
        dots->addWidget(new QVStatusDot(state));
        dots->addWidget(
            new QVLabel(QString::fromLatin1(name), FontToken::qvCaption, ColorToken::qvTextSecondary));
    }
    dots->addStretch();
    column->addLayout(dots);

    column->addWidget(new QVToggle(QStringLiteral("Sound effects"), true));
    column->addWidget(new QVToggle(QStringLiteral("Launch at login"), false));

    // The row shows a primary button, a bordered one, the same bordered kind disabled, and a plain
    // one tinted with the accent colour. The stretch keeps them left-aligned.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QVButton(QVButton::Kind::primary, QStringLiteral("Start now")));
    buttons->addWidget(
        new QVButton(QVButton::Kind::bordered, QStringLiteral("Copy"), QStringLiteral("doc.on.doc")));
    auto* disabled = new QVButton(QVButton::Kind::bordered, QStringLiteral("Clear"), QStringLiteral("trash"));
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    auto* plain =
        new QVButton(QVButton::Kind::plain, QStringLiteral("Add another shortcut"), QStringLiteral("plus"));
    plain->setTint(ColorToken::qvAccent);
    buttons->addWidget(plain);
    buttons->addStretch();
    column->addLayout(buttons);

    // Eight copies of the sentence run far past the line count passed as 3, so the label must cut
    // the text and the ellipsis case is what appears.
    auto* elided = new QVElidedLabel(
        QStringLiteral("A long text wraps onto three lines and then ends with an ellipsis. ").repeated(8), 3);
    elided->setFont(Font::systemBody());
    elided->setColor(Color::qvTextPrimary());
    column->addWidget(elided);
    // The final stretch takes the sheet's spare height, so the sections stay packed at the top.
    column->addStretch();
    return sheet;
}

// The grid has three columns: colour swatches in column 0, colour names drawn in their own colour
// in column 1, and font names in column 2.
QUORVEL_SNAPSHOT("design-tokens", QSize(640, 520)) {
    auto sheet = page();
    auto* grid = new QGridLayout(sheet.get());
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(12);
    int row = 0;
    // There is one row per colour token. The grey border keeps a swatch visible even when its
    // colour matches the page background.
    for (const ColorToken token : allColorTokens) {
        auto* swatch = new QWidget;
        swatch->setFixedSize(48, 20);
        swatch->setAttribute(Qt::WA_StyledBackground);
        swatch->setStyleSheet(
            QStringLiteral("background: %1; border: 1px solid #444;").arg(Color::css(Color::of(token))));
        grid->addWidget(swatch, row, 0);
        grid->addWidget(new QVLabel(DesignTokens::name(token), FontToken::qvCaption, token), row, 1);
        ++row;
    }
    // Fonts use their own row counter, so the font list starts at the top of column 2 beside the
    // colours rather than below them.
    int fontRow = 0;
    for (const FontToken token : allFontTokens)
        grid->addWidget(new QVLabel(DesignTokens::name(token), token, ColorToken::qvTextPrimary), fontRow++,
                        2);
    // The stretch goes on the first row after the last colour, so extra height collects there
    // instead of spreading the rows apart.
    grid->setRowStretch(row, 1);
    return sheet;
}

// A row of app images at fixed pixel sizes comes first, then every symbol name from SymbolTable,
// each with its glyph at size 16.
QUORVEL_SNAPSHOT("design-symbols", QSize(720, 620)) {
    auto sheet = page();
    auto* column = new QVBoxLayout(sheet.get());
    column->setContentsMargins(24, 20, 24, 20);
    auto* logos = new QHBoxLayout;
    auto* logo = new QLabel;
    logo->setPixmap(AppImages::logo(143));
    logos->addWidget(logo);
    auto* mark = new QLabel;
    mark->setPixmap(AppImages::mark(48));
    logos->addWidget(mark);
    auto* tray = new QLabel;
    tray->setPixmap(AppImages::trayIcon().pixmap(22));
    logos->addWidget(tray);
    logos->addStretch();
    column->addLayout(logos);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const QStringList symbols = SymbolTable::symbols();
    // Symbols fill three columns left to right: index i goes to row i / 3, column i % 3. For
    // example, i = 7 lands at row 2, column 1.
    for (int i = 0; i < symbols.size(); ++i) {
        auto* cell = new QHBoxLayout;
        cell->addWidget(new QVSymbol(symbols[i], 16, Color::qvTextPrimary()));
        cell->addWidget(new QVLabel(symbols[i], Font::system(11), ColorToken::qvTextSecondary));
        cell->addStretch();
        grid->addLayout(cell, i / 3, i % 3);
    }
    column->addLayout(grid);
    column->addStretch();
    return sheet;
}
