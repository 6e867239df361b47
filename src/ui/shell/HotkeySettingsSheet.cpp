/*
 * Builds the modal shortcut editor around a HotkeySettingsModel that it owns. The layout is a
 * header with the title and a close button, a scrolling column with one HotkeyActionRow per entry
 * of allHotkeyActions, and a footer with Reset to Default, Cancel and Save. The rows and the
 * footer buttons act on the model, and the sheet reacts to two of its signals: `changed` makes
 * every row refresh, and `closeRequested` accepts the dialog. Save therefore closes the sheet only
 * through the model. The close button and Cancel reject without calling the model.
 */
#include "ui/shell/HotkeySettingsSheet.h"

#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVLabel.h"
#include "ui/shell/HotkeyActionRow.h"
#include "ui/shell/HotkeySettingsModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel {

namespace {
// The 0.5-point qvBorder line between header, rows and footer.
class Rule : public QWidget {
public:
    // The rule takes exactly one pixel of layout height, and the hairline is painted inside that
    // pixel.
    Rule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Painting::hairlineRule(painter, rect(), Color::qvBorder());
    }
};

// Also used for the header's close button, so it shares the same no-default rule.
QVButton* footerButton(QVButton::Kind kind, const QString& text, const QString& name) {
    auto* button = new QVButton(kind, text);
    button->setObjectName(name);
    // No button answers Return: a key pressed by mistake never saves or discards the edits.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}
} // namespace

// The model is moved in before any row is built, because every row is handed a reference to
// `*m_model`.
HotkeySettingsSheet::HotkeySettingsSheet(std::unique_ptr<HotkeySettingsModel> model, QWidget* parent)
    : QDialog(parent)
    , m_model(std::move(model)) {
    setObjectName(QStringLiteral("hotkeySettingsSheet"));
    setWindowTitle(QStringLiteral("Change Hotkeys"));
    setModal(true);
    setFixedSize(fixedSize);
    DesignSystem::setRole(this, QVRole::page);
    setAttribute(Qt::WA_StyledBackground);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new QVLabel(QStringLiteral("Change Hotkeys"), Font::system(17, FontWeight::bold),
                                  ColorToken::qvTextPrimary));
    titles->addWidget(new QVLabel(QStringLiteral("Customize keyboard shortcuts for each action"),
                                  Font::systemCaption(), ColorToken::qvTextSecondary));
    header->addLayout(titles);
    header->addStretch();
    auto* close = footerButton(QVButton::Kind::plain, QString(), QStringLiteral("closeButton"));
    close->setSymbol(QStringLiteral("xmark.circle.fill"));
    close->setIconSize(QSize(17, 17));
    close->setToolTip(QStringLiteral("Close without saving"));
    // Closing from the header is the same as Cancel: a reject that leaves the model unsaved.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new Rule);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("hotkeyRows"));
    // A resizable widget makes the rows follow the viewport's width. With the horizontal bar off,
    // only vertical scrolling is possible.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    DesignSystem::setRole(rows, QVRole::clear);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(20, 20, 20, 20);
    rowColumn->setSpacing(12);
    // Rows are built in the order of allHotkeyActions, and m_rows keeps that order, so
    // `row(index)` matches the action at the same index.
    for (const HotkeyAction action : allHotkeyActions) {
        auto* row = new HotkeyActionRow(*m_model, action);
        m_rows.push_back(row);
        rowColumn->addWidget(row);
    }
    // The stretch keeps the rows packed at the top when they fill less than the viewport.
    rowColumn->addStretch();
    scroll->setWidget(rows);
    // Stretch factor 1 gives the scroll area all the height left over in the fixed 580-point
    // dialog, after the header, the rules and the footer.
    column->addWidget(scroll, 1);
    column->addWidget(new Rule);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 20, 20, 20);
    auto* reset = footerButton(QVButton::Kind::plain, QStringLiteral("Reset to Default"),
                               QStringLiteral("resetToDefaultButton"));
    reset->setTint(ColorToken::qvTextSecondary);
    // Reset changes only the model's working state. The rows show the result through `changed` and
    // refresh.
    connect(reset, &QPushButton::clicked, this, [this] { m_model->resetToDefaults(); });
    footer->addWidget(reset);
    footer->addStretch();
    auto* cancel =
        footerButton(QVButton::Kind::bordered, QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    auto* save = footerButton(QVButton::Kind::primary, QStringLiteral("Save"), QStringLiteral("saveButton"));
    // Save does not close the dialog itself; the dialog closes when the model emits closeRequested
    // (connected below).
    connect(save, &QPushButton::clicked, this, [this] { m_model->save(); });
    footer->addWidget(save);
    column->addLayout(footer);

    connect(m_model.get(), &HotkeySettingsModel::changed, this, &HotkeySettingsSheet::refresh);
    connect(m_model.get(), &HotkeySettingsModel::closeRequested, this, &QDialog::accept);
}

HotkeySettingsSheet::~HotkeySettingsSheet() = default;

// Every row re-reads its own state from the model, so a single `changed` signal updates the whole
// sheet.
void HotkeySettingsSheet::refresh() {
    for (HotkeyActionRow* row : m_rows)
        row->refresh();
}

} // namespace quorvel
