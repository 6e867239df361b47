/*
 * Builds the settings page once, in the constructor, and keeps it in step with SettingsViewModel.
 * Each build step adds a titled card through section and stores the widgets that later change in
 * members keyed by the model's ids: toggles, engine cards, language picker, permission rows and
 * notice labels. User input goes straight to the model through lambdas. The model's changed signal
 * runs refresh, which rewrites every stored widget from the model's current values. The model is
 * built before the build steps because they read its rows, and refresh runs once at the end so the
 * controls start from stored values.
 */
#include "ui/shell/SettingsView.h"

#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVCard.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"
#include "ui/design/QVToggle.h"
#include "ui/shell/EngineOptionCard.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/HotkeySettingsSheet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

namespace {
// Returns a word-wrapped caption label in the given colour. The warning-coloured notices start
// empty, and refresh decides whether they show.
QVLabel* caption(const QString& text, ColorToken color = ColorToken::qvTextSecondary) {
    auto* label = new QVLabel(text, FontToken::qvCaption, color);
    label->setWordWrap(true);
    return label;
}

// Returns a bordered button whose object name tells the rows apart; the caller connects its click.
QVButton* smallButton(const QString& text, const QString& objectName) {
    auto* button = new QVButton(QVButton::Kind::bordered, text);
    button->setObjectName(objectName);
    return button;
}
} // namespace

// The view model is built here from the same defaults, services and bundle, so the build steps
// below can already read its rows and values.
SettingsView::SettingsView(UserDefaults& defaults, SettingsServices services, BundleInfo bundle,
                           QWidget* parent)
    : QScrollArea(parent)
    , m_model(defaults, services, std::move(bundle)) {
    setObjectName(QStringLiteral("settingsPage"));
    // A resizable widget follows the viewport width. With the horizontal bar always off, long
    // captions wrap instead of widening the page.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DesignSystem::setRole(this, QVRole::page);
    // Lets a style-sheet background be painted on this widget.
    setAttribute(Qt::WA_StyledBackground);

    auto* content = new QWidget;
    DesignSystem::setRole(content, QVRole::clear);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(24, 24, 24, 24);
    page->setSpacing(24);
    page->addWidget(
        new QVLabel(QStringLiteral("Settings"), FontToken::qvPageTitle, ColorToken::qvTextPrimary));

    // Shows the model's write or login-item problem; refresh hides it while the text is empty.
    m_problem = caption(QString(), ColorToken::qvWarning);
    m_problem->setObjectName(QStringLiteral("settingsProblem"));
    page->addWidget(m_problem);

    // The account card comes first; until the program places one, the slot takes no room.
    m_accountSlot = new QWidget;
    m_accountSlot->setObjectName(QStringLiteral("accountCardSlot"));
    auto* slotLayout = new QVBoxLayout(m_accountSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_accountSlot->hide();
    page->addWidget(m_accountSlot);

    // The call order here is the order of the sections on the page.
    buildGeneral(page);
    buildPrivacy(page);
    buildHotkey(page);
    buildTranscription(page);
    buildPermissions(page);
    buildAbout(page);
    // The stretch keeps the sections packed at the top when the viewport is taller than the
    // content.
    page->addStretch();
    setWidget(content);

    // Every model change rewrites all controls. The first refresh replaces the values the build
    // steps used with the model's current ones.
    connect(&m_model, &SettingsViewModel::changed, this, &SettingsView::refresh);
    refresh();
}

SettingsView::~SettingsView() = default;

// Empties the slot before placing the new card, so at most one card is shown. A null card only
// clears and hides the slot.
void SettingsView::setAccountCard(QWidget* card) {
    auto* slotLayout = static_cast<QVBoxLayout*>(m_accountSlot->layout());
    // takeAt(0) returns null once the layout is empty, which ends the loop. Each item is deleted,
    // and its widget is scheduled for deletion by the event loop.
    while (QLayoutItem* item = slotLayout->takeAt(0)) {
        if (QWidget* old = item->widget())
            old->deleteLater();
        delete item;
    }
    if (card)
        slotLayout->addWidget(card);
    m_accountSlot->setVisible(card != nullptr);
}

void SettingsView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Only shows requested by the program, not those coming from the window system, make the model
    // re-read the login entry.
    if (!event->spontaneous())
        m_model.pageAppeared();
}

// Builds one titled section: a column holding the title label and a card around an inner column.
// That inner column is handed back through cardColumn for the caller's rows.
QWidget* SettingsView::section(const QString& title, const QString& objectName, QVBoxLayout*& cardColumn) {
    auto* block = new QWidget;
    block->setObjectName(objectName);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new QVLabel(title, FontToken::qvSectionTitle, ColorToken::qvTextPrimary));
    auto* content = new QWidget;
    cardColumn = new QVBoxLayout(content);
    // The card pads 12; the settings cards pad 16.
    cardColumn->setContentsMargins(4, 4, 4, 4);
    cardColumn->setSpacing(8);
    // The card wraps the inner widget, so rows added later to cardColumn land inside the card.
    column->addWidget(new QVCard(content));
    return block;
}

// Builds the toggle for one switch from the model's table, starting at the stored value, and
// records it so refresh can update it.
QWidget* SettingsView::switchRow(SettingsViewModel::Switch id) {
    const SettingsViewModel::SwitchInfo& info = SettingsViewModel::info(id);
    auto* toggle = new QVToggle(info.label, m_model.isOn(id));
    toggle->setObjectName(info.objectName);
    m_toggles[id] = toggle;
    // The id is captured by value, so each toggle writes its own switch.
    connect(toggle, &QVToggle::toggled, this, [this, id](bool on) { m_model.setOn(id, on); });
    // A switch without a caption is returned bare; otherwise the caption sits 4 below the toggle
    // in a small column.
    if (info.caption.isEmpty())
        return toggle;
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(toggle);
    column->addWidget(caption(info.caption));
    return row;
}

void SettingsView::buildGeneral(QVBoxLayout* page) {
    // Set by section to the card's inner column.
    QVBoxLayout* card = nullptr;
    page->addWidget(section(QStringLiteral("General"), QStringLiteral("generalSection"), card));
    using S = SettingsViewModel::Switch;
    // These five switches appear in this order; privacy and local-only mode belong to the next
    // section.
    for (const S id :
         {S::launchAtLogin, S::soundEffects, S::pauseAudioDuringDictation, S::showInDock, S::textCleanup})
        card->addWidget(switchRow(id));
}

void SettingsView::buildPrivacy(QVBoxLayout* page) {
    QVBoxLayout* card = nullptr;
    page->addWidget(section(QStringLiteral("Privacy & Data"), QStringLiteral("privacySection"), card));
    card->addWidget(switchRow(SettingsViewModel::Switch::privacyMode));
    card->addWidget(switchRow(SettingsViewModel::Switch::localOnlyMode));
    // Explains that local-only mode lacks cloud credentials; empty and hidden otherwise.
    m_cloudAccess = caption(QString(), ColorToken::qvWarning);
    m_cloudAccess->setObjectName(QStringLiteral("cloudAccessNotice"));
    card->addWidget(m_cloudAccess);
}

void SettingsView::buildHotkey(QVBoxLayout* page) {
    QVBoxLayout* card = nullptr;
    page->addWidget(section(QStringLiteral("Hotkey"), QStringLiteral("hotkeySection"), card));
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(
        new QVLabel(QStringLiteral("Keyboard Shortcuts"), Font::systemBody(), ColorToken::qvTextPrimary));
    texts->addWidget(caption(QStringLiteral("Customize hotkeys for dictation, commands, and more")));
    // Stretch factor 1 on the texts pushes the button to the right edge.
    row->addLayout(texts, 1);
    auto* change = smallButton(QStringLiteral("Change Hotkeys"), QStringLiteral("changeHotkeysButton"));
    connect(change, &QPushButton::clicked, this, &SettingsView::openShortcutEditor);
    row->addWidget(change, 0, Qt::AlignVCenter);
    card->addLayout(row);
    // Lists shortcuts another program holds, one per line; refresh hides it when there are none.
    m_taken = caption(QString(), ColorToken::qvWarning);
    m_taken->setObjectName(QStringLiteral("takenShortcuts"));
    card->addWidget(m_taken);
}

void SettingsView::buildTranscription(QVBoxLayout* page) {
    QVBoxLayout* card = nullptr;
    page->addWidget(section(QStringLiteral("Transcription"), QStringLiteral("transcriptionSection"), card));
    auto* cards = new QVBoxLayout;
    cards->setSpacing(8);
    // Adds one card per entry of engineCards, in its order. m_cards keeps each card with its
    // preference so refresh can match them later.
    for (const SettingsViewModel::EngineCard& info : m_model.engineCards()) {
        auto* engineCard = new EngineOptionCard(info.symbol, info.title, info.description, info.badge);
        engineCard->setObjectName(info.objectName);
        // The preference is captured by value, so each card chooses its own engine.
        const TranscriptionEnginePreference preference = info.preference;
        connect(engineCard, &QAbstractButton::clicked, this,
                [this, preference] { m_model.chooseEngine(preference); });
        m_cards.emplace_back(preference, engineCard);
        cards->addWidget(engineCard);
    }
    card->addLayout(cards);
    // Carries the speech-recognition message while a local engine is in use; hidden while empty.
    m_localEngineNotice = caption(QString(), ColorToken::qvWarning);
    m_localEngineNotice->setObjectName(QStringLiteral("localEngineNotice"));
    card->addWidget(m_localEngineNotice);

    auto* language = new QVBoxLayout;
    language->setSpacing(4);
    language->addWidget(caption(QStringLiteral(
        "Select the language you'll be speaking. Choose Auto-detect if you switch languages frequently.")));
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(
        new QVLabel(QStringLiteral("Language"), Font::systemBody(), ColorToken::qvTextPrimary));
    pickerRow->addStretch();
    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("languagePicker"));
    m_language->setAccessibleName(QStringLiteral("Language"));
    // Items follow the order of languages(), so a combo index equals the model's language index.
    // Each item carries its code as data.
    for (const SettingsViewModel::Language& entry : SettingsViewModel::languages())
        m_language->addItem(entry.label, entry.code);
    // Connected after the items are added, so the index change from filling the empty combo writes
    // nothing to the defaults.
    connect(m_language, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model.chooseLanguage(index); });
    pickerRow->addWidget(m_language);
    language->addLayout(pickerRow);
    card->addLayout(language);
}

void SettingsView::buildPermissions(QVBoxLayout* page) {
    QVBoxLayout* card = nullptr;
    page->addWidget(section(QStringLiteral("Permissions"), QStringLiteral("permissionsSection"), card));
    for (const SettingsViewModel::PermissionRow& info : m_model.permissionRows()) {
        auto* rowWidget = new QWidget;
        rowWidget->setObjectName(info.objectName);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        // Each mark starts as a red cross; refresh sets the real symbol and colour from the grant.
        auto* mark = new QVSymbol(QStringLiteral("xmark.circle.fill"), 16, Color::qvDanger());
        row->addWidget(mark, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new QVLabel(info.name, Font::systemBody(), ColorToken::qvTextPrimary));
        texts->addWidget(caption(info.meaning));
        auto* reason = caption(QString(), ColorToken::qvWarning);
        reason->setObjectName(QStringLiteral("permissionReason"));
        texts->addWidget(reason);
        row->addLayout(texts, 1);
        auto* grant = smallButton(QStringLiteral("Grant"), QStringLiteral("grantButton"));
        const SettingsViewModel::Permission id = info.id;
        // The permission id is captured by value, so each Grant button asks for its own
        // permission.
        connect(grant, &QPushButton::clicked, this, [this, id] { m_model.grant(id); });
        row->addWidget(grant, 0, Qt::AlignVCenter);
        // Keyed by permission id so refresh can find each row's mark, reason and button.
        m_permissions[id] = {mark, reason, grant};
        card->addWidget(rowWidget);
    }
    card->addWidget(caption(QStringLiteral("Speech Recognition is needed for Local and Hybrid modes."),
                            ColorToken::qvTextTertiary));
    auto* recheck =
        smallButton(QStringLiteral("Re-check Permissions"), QStringLiteral("recheckPermissionsButton"));
    connect(recheck, &QPushButton::clicked, this, [this] { m_model.recheckPermissions(); });
    card->addWidget(recheck, 0, Qt::AlignLeft);
}

void SettingsView::buildAbout(QVBoxLayout* page) {
    QVBoxLayout* card = nullptr;
    page->addWidget(section(QStringLiteral("About"), QStringLiteral("aboutSection"), card));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(
        new QVLabel(QStringLiteral("Quorvel"), FontToken::qvSectionTitle, ColorToken::qvTextPrimary));
    // The version is read once while building; refresh does not update it.
    auto* version = new QVLabel(m_model.versionText(), Font::systemBody(), ColorToken::qvTextSecondary);
    version->setObjectName(QStringLiteral("versionLabel"));
    nameRow->addWidget(version);
    nameRow->addStretch();
    card->addLayout(nameRow);
    card->addWidget(caption(QStringLiteral("Voice-to-text that adapts to how you write.")));
    auto* check = smallButton(QStringLiteral("Check for Updates"), QStringLiteral("checkForUpdatesButton"));
    connect(check, &QPushButton::clicked, this, [this] { m_model.checkForUpdates(); });
    card->addWidget(check, 0, Qt::AlignLeft);
    // Holds the text of the last update check; hidden while empty.
    m_updateStatus = caption(QString());
    m_updateStatus->setObjectName(QStringLiteral("updateStatus"));
    card->addWidget(m_updateStatus);
}

// Rewrites every stored control from the model. It runs on each changed signal, so it must not
// write back into the model.
void SettingsView::refresh() {
    m_problem->setText(m_model.problem());
    m_problem->setVisible(!m_model.problem().isEmpty());

    for (const auto& [id, toggle] : m_toggles) {
        // Blocks toggled while the value is set, so the refresh does not call setOn and store the
        // value again.
        const QSignalBlocker quiet(toggle);
        toggle->setOn(m_model.isOn(id));
    }

    const QString notice = m_model.localEngineNotice();
    m_localEngineNotice->setText(notice);
    m_localEngineNotice->setVisible(!notice.isEmpty());

    // Fetched once; each stored card is then matched by preference to set its selection, enabled
    // state and opacity.
    const QList<SettingsViewModel::EngineCard> cards = m_model.engineCards();
    for (const auto& [preference, widget] : m_cards) {
        for (const SettingsViewModel::EngineCard& card : cards) {
            if (card.preference != preference)
                continue;
            widget->setSelected(card.isSelected);
            widget->setEnabled(card.isEnabled);
            widget->setOpacity(card.opacity);
        }
    }
    {
        // Blocking keeps this index change from reaching chooseLanguage.
        const QSignalBlocker quiet(m_language);
        m_language->setCurrentIndex(m_model.languageIndex());
    }

    m_cloudAccess->setText(m_model.cloudAccessNotice());
    m_cloudAccess->setVisible(!m_model.cloudAccessNotice().isEmpty());

    const QStringList taken = m_model.takenShortcutLines();
    m_taken->setText(taken.join(u'\n'));
    m_taken->setVisible(!taken.isEmpty());

    // at() needs a widget row for every id; the rows come from the same permissionRows list the
    // build step used.
    for (const SettingsViewModel::PermissionRow& row : m_model.permissionRows()) {
        const PermissionWidgets& widgets = m_permissions.at(row.id);
        widgets.mark->setSymbol(row.granted ? QStringLiteral("checkmark.circle.fill")
                                            : QStringLiteral("xmark.circle.fill"));
        widgets.mark->setColor(row.granted ? Color::qvSuccess() : Color::qvDanger());
        widgets.reason->setText(row.reason);
        widgets.reason->setVisible(!row.reason.isEmpty());
        // A granted permission shows no Grant button and, since the model clears its reason, no
        // reason line either.
        widgets.grant->setVisible(!row.granted);
    }

    m_updateStatus->setText(m_model.updateStatus());
    m_updateStatus->setVisible(!m_model.updateStatus().isEmpty());
}

// The model's editor pauses the shortcut listener while it is open; the sheet deletes itself when
// closed.
void SettingsView::openShortcutEditor() {
    auto* sheet = new HotkeySettingsSheet(m_model.openShortcutEditor(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace quorvel
