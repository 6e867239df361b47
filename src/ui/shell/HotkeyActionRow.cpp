/*
 * Lays out one shortcut-editor row, with two alternative blocks, for showing and for capturing,
 * plus an add button and a warning line, and wires each button and the recorder straight to the
 * model. The row keeps no copy of the bindings. refresh rebuilds the key caps from the model and
 * switches which blocks are visible. The row does not listen to the model, so whoever owns it must
 * call refresh after the model emits changed for the row to follow.
 */
#include "ui/shell/HotkeyActionRow.h"

#include "ui/design/Color.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/KeyPillView.h"
#include "ui/shell/KeyRecorderView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvel {

HotkeyActionRow::HotkeyActionRow(HotkeySettingsModel& model, HotkeyAction action, QWidget* parent)
    : QFrame(parent)
    , m_model(model)
    , m_action(action) {
    // Every row and child gets a fixed object name, built from the action's raw value or a config
    // index, so each one can be found by name.
    setObjectName(QStringLiteral("hotkeyRow_") + hotkeyActionRawValue(action));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new QVLabel(HotkeySettingsModel::title(action), Font::system(13, FontWeight::semibold),
                                  ColorToken::qvTextPrimary));
    titles->addWidget(new QVLabel(HotkeySettingsModel::description(action), Font::systemCaption(),
                                  ColorToken::qvTextSecondary));
    titles->addStretch();
    top->addLayout(titles);
    top->addStretch();

    // Showing: the key caps and the edit button.
    m_showing = new QWidget;
    auto* showingRow = new QHBoxLayout(m_showing);
    showingRow->setContentsMargins(0, 0, 0, 0);
    showingRow->setSpacing(8);
    m_pillColumn = new QVBoxLayout;
    m_pillColumn->setSpacing(4);
    showingRow->addLayout(m_pillColumn);
    auto* edit = new QVButton(QVButton::Kind::plain, QString(), QStringLiteral("pencil"));
    edit->setObjectName(QStringLiteral("editShortcutButton"));
    edit->setToolTip(QStringLiteral("Record a new shortcut"));
    edit->setFixedSize(24, 24);
    edit->setIconSize(QSize(11, 11));
    edit->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border-radius: 12px; }")
                            .arg(Color::css(Color::qvSurfaceRaised())));
    // Index 0 replaces the first shortcut; when the action has none yet, the model treats 0 as out
    // of range and appends.
    connect(edit, &QPushButton::clicked, this, [this] { m_model.startRecording(m_action, 0); });
    showingRow->addWidget(edit, 0, Qt::AlignVCenter);
    top->addWidget(m_showing, 0, Qt::AlignTop);

    // Capturing: the recorder box and its hint.
    m_capturing = new QWidget;
    auto* capturingColumn = new QVBoxLayout(m_capturing);
    capturingColumn->setContentsMargins(0, 0, 0, 0);
    capturingColumn->setSpacing(4);
    m_recorder = new KeyRecorderView;
    m_recorder->setObjectName(QStringLiteral("keyRecorder"));
    capturingColumn->addWidget(m_recorder, 0, Qt::AlignRight);
    capturingColumn->addWidget(new QVLabel(QString::fromUtf8("Press shortcut\u2026 (Esc to cancel)"),
                                           Font::systemCaption2(), ColorToken::qvTextSecondary),
                               0, Qt::AlignRight);
    // The recorder only reports what happened; the model decides whether a capture is accepted or
    // refused with a warning.
    connect(m_recorder, &KeyRecorderView::captured, this,
            [this](const HotkeyConfiguration& config) { m_model.handleCapture(config); });
    connect(m_recorder, &KeyRecorderView::cancelled, this, [this] { m_model.cancelRecording(); });
    top->addWidget(m_capturing, 0, Qt::AlignTop);
    column->addLayout(top);

    m_addButton =
        new QVButton(QVButton::Kind::plain, QStringLiteral("Add another shortcut"), QStringLiteral("plus"));
    m_addButton->setObjectName(QStringLiteral("addShortcutButton"));
    m_addButton->setTint(ColorToken::qvAccent);
    m_addButton->setFont(Font::systemCaption());
    // -1 is never a valid index, so the capture is always appended.
    connect(m_addButton, &QPushButton::clicked, this, [this] { m_model.startRecording(m_action, -1); });
    column->addWidget(m_addButton, 0, Qt::AlignLeft);

    m_warning = new QWidget;
    m_warning->setObjectName(QStringLiteral("conflictWarning"));
    auto* warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(4);
    warningRow->addWidget(
        new QVSymbol(QStringLiteral("exclamationmark.triangle.fill"), 11, Color::qvWarning()));
    m_warningText = new QVLabel(QString(), Font::systemCaption(), ColorToken::qvWarning);
    warningRow->addWidget(m_warningText);
    warningRow->addStretch();
    column->addWidget(m_warning);

    // The first refresh builds the caps and sets every block's visibility, so a new row already
    // matches the model.
    refresh();
}

void HotkeyActionRow::refresh() {
    const bool capturing = m_model.isCapturing(m_action);
    if (m_pills) {
        // The old caps may be running their own context menu: delete them once it returns.
        m_pills->hide();
        m_pills->deleteLater();
    }
    // The caps are rebuilt on every refresh, so the indices captured by their menus always match
    // the model's current list.
    m_pills = buildPills();
    m_pillColumn->addWidget(m_pills);

    m_showing->setVisible(!capturing);
    m_capturing->setVisible(capturing);
    m_addButton->setVisible(m_model.offersAdd(m_action));
    // A warning is shown only while capturing; handleCapture sets it on a refused capture and
    // startRecording clears it.
    const std::optional<QString> warning = capturing ? m_model.conflictWarning() : std::nullopt;
    m_warningText->setText(warning.value_or(QString()));
    m_warning->setVisible(warning.has_value());
    // Focus goes to the recorder so the next key press is captured instead of reaching another
    // widget.
    if (capturing)
        m_recorder->requestFocus();
}

QWidget* HotkeyActionRow::buildPills() {
    auto* pills = new QWidget;
    auto* column = new QVBoxLayout(pills);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QList<HotkeyConfiguration> configs = m_model.binding(m_action).configs;
    for (qsizetype i = 0; i < configs.size(); ++i) {
        const int index = static_cast<int>(i);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        // The leading stretch pushes each line to the right, so the "Taken" mark sits just left of
        // its key cap.
        line->addStretch();
        if (m_model.isTaken(configs.at(i))) {
            auto* taken = new QVLabel(QStringLiteral("Taken by another program"), Font::systemCaption(),
                                      ColorToken::qvWarning);
            taken->setObjectName(QStringLiteral("takenMark_%1").arg(index));
            taken->setToolTip(QStringLiteral("Another program holds this shortcut, so it does nothing here. "
                                             "Choose another one."));
            line->addWidget(taken);
        }
        auto* pill = new KeyPillView(configs.at(i));
        pill->setObjectName(QStringLiteral("keyPill_%1").arg(index));
        pill->setContextMenuPolicy(Qt::CustomContextMenu);
        // The index is captured by value; the position arrives in the cap's own coordinates and is
        // mapped to the screen for the menu.
        connect(pill, &QWidget::customContextMenuRequested, this,
                [this, pill, index](const QPoint& at) { showPillMenu(index, pill->mapToGlobal(at)); });
        line->addWidget(pill);
        column->addLayout(line);
    }
    return pills;
}

// menu.exec blocks until the menu closes, and a chosen action changes the model during that call;
// this is why refresh defers deleting the old caps.
void HotkeyActionRow::showPillMenu(int index, const QPoint& globalPos) {
    QMenu menu(this);
    // Remove is left out when the action has only one shortcut, and removeConfig refuses that case
    // as well.
    if (m_model.offersRemove(m_action)) {
        QAction* remove = menu.addAction(QStringLiteral("Remove"));
        connect(remove, &QAction::triggered, this, [this, index] { m_model.removeConfig(index, m_action); });
    }
    QAction* reRecord = menu.addAction(QStringLiteral("Re-record"));
    // Recording at an existing index replaces that shortcut instead of adding one.
    connect(reRecord, &QAction::triggered, this, [this, index] { m_model.startRecording(m_action, index); });
    menu.exec(globalPos);
}

void HotkeyActionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame draws its own rounded box with radius 8 instead of using a style sheet.
    Painting::roundedBox(painter, rect(), 8, Color::qvSurface(), Color::qvBorder());
}

} // namespace quorvel
