/*
 * Builds the tray panel from top to bottom: a status header, an error row, a card holding the hint
 * or the last transcript plus any taken shortcuts, the action rows, a language drop-down and Quit.
 * The widgets only show values from MenuBarViewModel. Each changed signal runs refresh, which
 * reads every value again, and audioLevelChanged goes straight to the level bars. Clicks and keys
 * lead back to model calls such as copy, paste, openDashboard, chooseLanguage and quit. The
 * language menu is rebuilt each time it is about to open.
 */
#include "ui/shell/MenuBarView.h"

#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVCard.h"
#include "ui/design/QVElidedLabel.h"
#include "ui/design/QVMenuRow.h"
#include "ui/design/QVSeparator.h"
#include "ui/design/QVStatusDot.h"
#include "ui/design/QVSymbol.h"
#include "ui/shell/MenuBarViewModel.h"
#include "ui/shell/MenuLevelBars.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Plain text format keeps model strings, such as a transcript or an error, from being read as rich
// text.
QLabel* textLabel(const QString& text, const QFont& font, ColorToken color, const QString& name) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setObjectName(name);
    DesignSystem::setTextColor(label, color);
    return label;
}

// The returned box carries the margins, so hiding the box also removes the space the margins would
// leave.
QWidget* padded(QWidget* inner, int left, int top, int right, int bottom) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(inner);
    return box;
}

} // namespace

MenuBarView::MenuBarView(MenuBarViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("menuBarView"));
    DesignSystem::setRole(this, QVRole::page);
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Status header.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 12);
    headerRow->setSpacing(8);
    m_dot = new QVStatusDot;
    m_status = textLabel(QString(), Font::system(14, FontWeight::semibold), ColorToken::qvTextPrimary,
                         QStringLiteral("menuStatusText"));
    m_bars = new MenuLevelBars;
    m_bars->setObjectName(QStringLiteral("menuLevelBars"));
    headerRow->addWidget(m_dot);
    headerRow->addWidget(m_status);
    headerRow->addStretch(1);
    headerRow->addWidget(m_bars);
    column->addWidget(header);

    // The last failure, under the status while it is set.
    m_error = new QVElidedLabel(QString(), 3);
    m_error->setObjectName(QStringLiteral("menuErrorText"));
    m_error->setFont(Font::system(11));
    m_error->setColor(Color::of(ColorToken::qvWarning));
    // The error row has a 12-pixel bottom margin, and refresh hides the whole row while the notice
    // is empty, so no gap is left.
    m_errorRow = padded(m_error, 16, 0, 16, 12);
    column->addWidget(m_errorRow);

    // 2. Last transcript, or the hint naming the push-to-talk shortcut.
    auto* cardContent = new QWidget;
    auto* cardColumn = new QVBoxLayout(cardContent);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    // The hint row and the transcript row share the card. refresh shows exactly one of them,
    // depending on whether a transcript exists.
    m_hintRow = new QWidget;
    auto* hintRow = new QHBoxLayout(m_hintRow);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(8);
    hintRow->addWidget(new QVSymbol(QStringLiteral("waveform"), 13, Color::of(ColorToken::qvTextTertiary)));
    m_hint = textLabel(QString(), Font::system(11), ColorToken::qvTextTertiary, QStringLiteral("menuHint"));
    hintRow->addWidget(m_hint, 1);
    m_transcriptRow = new QWidget;
    auto* transcriptRow = new QHBoxLayout(m_transcriptRow);
    transcriptRow->setContentsMargins(0, 0, 0, 0);
    transcriptRow->setSpacing(8);
    m_transcript = new QVElidedLabel(QString(), 3);
    m_transcript->setObjectName(QStringLiteral("menuTranscript"));
    m_transcript->setFont(Font::system(11));
    m_transcript->setColor(Color::of(ColorToken::qvTextSecondary));
    auto* copyButton = new QToolButton;
    copyButton->setObjectName(QStringLiteral("menuCopyButton"));
    copyButton->setFixedSize(24, 24);
    copyButton->setAutoRaise(true);
    copyButton->setToolTip(QStringLiteral("Copy"));
    auto* copySymbol =
        new QVSymbol(QStringLiteral("doc.on.doc"), 11, Color::of(ColorToken::qvTextTertiary), copyButton);
    copySymbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The symbol is a child of the button and lets mouse events through. It is centred by its size
    // hint with integer division: a hint 13 wide gives x = (24 - 13) / 2 = 5.
    copySymbol->move((24 - copySymbol->sizeHint().width()) / 2, (24 - copySymbol->sizeHint().height()) / 2);
    // The model checks for an empty transcript itself, so this button never has to be disabled.
    connect(copyButton, &QToolButton::clicked, this, [this] { m_model.copy(); });
    transcriptRow->addWidget(m_transcript, 1, Qt::AlignTop);
    transcriptRow->addWidget(copyButton, 0, Qt::AlignTop);
    cardColumn->addWidget(m_hintRow);
    cardColumn->addWidget(m_transcriptRow);
    // Shortcuts another program holds do nothing here: say so, as the settings page does.
    m_taken =
        textLabel(QString(), Font::system(11), ColorToken::qvWarning, QStringLiteral("menuTakenShortcuts"));
    // refresh joins the taken lines with newlines, and word wrap keeps long lines within the
    // 300-pixel panel.
    m_taken->setWordWrap(true);
    cardColumn->addWidget(m_taken);
    column->addWidget(padded(new QVCard(cardContent), 12, 0, 12, 12));

    column->addWidget(padded(new QVSeparator, 0, 4, 0, 4));

    // 4. The action rows.
    auto* rows = new QWidget;
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(2);
    auto* dashboard = new QVMenuRow(QStringLiteral("macwindow"), QStringLiteral("Dashboard"), std::nullopt,
                                    false, [this] { m_model.openDashboard(); });
    dashboard->setObjectName(QStringLiteral("menuDashboardRow"));
    m_copyRow = new QVMenuRow(QStringLiteral("doc.on.doc"), QStringLiteral("Copy Last Transcript"),
                              std::nullopt, true, [this] { m_model.copy(); });
    m_copyRow->setObjectName(QStringLiteral("menuCopyRow"));
    m_pasteRow = new QVMenuRow(QStringLiteral("doc.on.clipboard"), QStringLiteral("Paste Last Transcript"),
                               std::nullopt, true, [this] { m_model.paste(); });
    m_pasteRow->setObjectName(QStringLiteral("menuPasteRow"));
    auto* shortcuts = new QVMenuRow(QStringLiteral("keyboard"), QStringLiteral("Shortcuts"), std::nullopt,
                                    false, [this] { m_model.openDashboard(); });
    shortcuts->setObjectName(QStringLiteral("menuShortcutsRow"));
    // The casts give the braced list one element type, so the loop can iterate it as an
    // initializer list.
    for (QWidget* row : {static_cast<QWidget*>(dashboard), static_cast<QWidget*>(m_copyRow),
                         static_cast<QWidget*>(m_pasteRow), static_cast<QWidget*>(shortcuts)})
        rowColumn->addWidget(row);
    column->addWidget(rows);

    column->addWidget(padded(new QVSeparator, 0, 4, 0, 4));

    // 6. The language menu.
    auto* languageButton = new QToolButton;
    languageButton->setObjectName(QStringLiteral("menuLanguageButton"));
    languageButton->setPopupMode(QToolButton::InstantPopup);
    languageButton->setAutoRaise(true);
    // Hides Qt's own menu arrow. The chevron symbol added below is shown in its place.
    languageButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    languageButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The layout sits directly on the tool button, so the globe, the title, the language name and
    // the chevron are drawn on the button itself.
    auto* languageRow = new QHBoxLayout(languageButton);
    languageRow->setContentsMargins(12, 8, 12, 8);
    languageRow->setSpacing(8);
    auto* globe = new QVSymbol(QStringLiteral("globe"), 13, Color::of(ColorToken::qvTextSecondary));
    globe->setFixedWidth(18);
    languageRow->addWidget(globe);
    languageRow->addWidget(textLabel(QStringLiteral("Language"), Font::system(13), ColorToken::qvTextPrimary,
                                     QStringLiteral("menuLanguageTitle")));
    languageRow->addStretch(1);
    m_languageName = textLabel(QString(), Font::system(11), ColorToken::qvTextTertiary,
                               QStringLiteral("menuLanguageName"));
    languageRow->addWidget(m_languageName);
    languageRow->addWidget(
        new QVSymbol(QStringLiteral("chevron.right"), 9, Color::of(ColorToken::qvTextTertiary)));
    // Every child ignores the mouse, so a press anywhere on the row reaches the button and opens
    // its popup.
    for (int i = 0; i < languageRow->count(); ++i) {
        if (QWidget* child = languageRow->itemAt(i)->widget())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    languageButton->setMinimumHeight(34);
    m_languageMenu = new QMenu(languageButton);
    m_languageMenu->setObjectName(QStringLiteral("menuLanguageMenu"));
    // The menu is filled only when it is about to show, so the check mark always follows the
    // language stored at that moment.
    connect(m_languageMenu, &QMenu::aboutToShow, this, &MenuBarView::fillLanguageMenu);
    languageButton->setMenu(m_languageMenu);
    // Its own margins line it up with the rows above, which pad themselves the same.
    column->addWidget(languageButton);

    column->addWidget(padded(new QVSeparator, 0, 4, 0, 4));

    auto* quit = new QVMenuRow(QStringLiteral("power"), QStringLiteral("Quit Quorvel"),
                               MenuBarViewModel::quitShortcut(), false, [this] { m_model.quit(); });
    quit->setObjectName(QStringLiteral("menuQuitRow"));
    // The quit row shows the fixed "Ctrl + Q" badge, which keyPressEvent below also handles.
    column->addWidget(padded(quit, 0, 0, 0, 8));

    // Strong focus lets the panel receive key presses, which Ctrl+Q and the arrow keys need.
    setFocusPolicy(Qt::StrongFocus);
    connect(&m_model, &MenuBarViewModel::changed, this, &MenuBarView::refresh);
    // The level goes straight to the bars and skips refresh, which reads every value and would run
    // about 30 times a second.
    connect(&m_model, &MenuBarViewModel::audioLevelChanged, m_bars, &MenuLevelBars::setLevel);
    // This first refresh fills every label before any signal arrives.
    refresh();
}

void MenuBarView::keyPressEvent(QKeyEvent* event) {
    // The modifiers must match exactly, so Ctrl+Shift+Q falls through to the default handling.
    if (event->key() == Qt::Key_Q && event->modifiers() == Qt::ControlModifier) {
        m_model.quit();
        return;
    }
    // A menu's keys: the arrows move through the buttons and rows (Tab does already), Return runs
    // the one with the focus; rows answer Return themselves.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && modifiers == Qt::NoModifier) {
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // Only tool buttons are handled here: the copy button and the language button. A button
        // that has a menu opens it instead of clicking. Rows and other widgets fall through to
        // QWidget.
        if (auto* button = qobject_cast<QToolButton*>(focusWidget()); button && button->isEnabled()) {
            if (button->menu())
                button->showMenu();
            else
                button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void MenuBarView::refresh() {
    m_dot->setState(m_model.recordingState());
    m_status->setText(m_model.statusText());
    m_bars->setVisible(m_model.showsLevelBars());
    const QString notice = m_model.notice();
    // The row is hidden exactly when notice() is empty, which covers both the last failure and the
    // missing cloud credentials.
    m_errorRow->setVisible(!notice.isEmpty());
    m_error->setText(notice);
    m_error->setToolTip(notice);
    m_bars->setLevel(m_model.audioLevel());
    const bool hasText = m_model.hasTranscript();
    m_hintRow->setVisible(!hasText);
    m_transcriptRow->setVisible(hasText);
    m_hint->setText(m_model.emptyHint());
    m_transcript->setText(m_model.lastTranscription());
    m_copyRow->setDisabled(!hasText);
    // Both rows are disabled without a transcript, and the model's copy and paste check again.
    m_pasteRow->setDisabled(!hasText);
    const QString paste = m_model.pasteShortcut();
    // An empty shortcut name becomes nullopt, so the row shows no badge at all, not an empty one.
    m_pasteRow->setShortcut(paste.isEmpty() ? std::nullopt : std::optional<QString>(paste));
    m_languageName->setText(m_model.languageName());
    const QStringList taken = m_model.takenShortcutLines();
    m_taken->setText(taken.join(u'\n'));
    m_taken->setVisible(!taken.isEmpty());
}

void MenuBarView::fillLanguageMenu() {
    // Clearing first removes the actions from the last opening, so entries never pile up.
    m_languageMenu->clear();
    const QString current = m_model.language();
    for (const MenuBarViewModel::Language& language : MenuBarViewModel::languages()) {
        QAction* item = m_languageMenu->addAction(language.name);
        // Gives each entry a findable name, for example "menuLanguage_fr".
        item->setObjectName(QStringLiteral("menuLanguage_") + language.code);
        item->setCheckable(true);
        item->setChecked(language.code == current);
        connect(item, &QAction::triggered, this,
                [this, code = language.code] { m_model.chooseLanguage(code); });
    }
}

} // namespace quorvel
