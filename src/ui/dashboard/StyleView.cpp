/*
 * Builds the Style page's widgets and keeps them in step with a StyleViewModel in both directions.
 * User edits go straight to the model: tab clicks, slider moves and editor text. The model's
 * selectedCategoryChanged and styleChanged signals come back to showSelectedCategory and
 * showStyle. These restyle the tabs and application rows and reload the slider and editor. Signal
 * blockers in showStyle keep those reloads from being taken as edits. The build helpers must run
 * before the connections and the first show calls, because those use the pointers the helpers
 * store.
 */
#include "ui/dashboard/StyleView.h"

#include "ui/dashboard/EditorText.h"
#include "ui/dashboard/RoundedBox.h"
#include "ui/dashboard/StyleCategoryTab.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace quorvel {

namespace {

/// A plain-text label in `font` and a colour that need not be a token (a token at an opacity).
QLabel* tintedLabel(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color) {
    // Each call replaces the label's whole style sheet with a single colour rule.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Color::css(color)));
}

/// A card: `content` padded 16 on qvSurface, radius 8, with a qvBorder hairline.
RoundedBox* card(QLayout* content) {
    auto* box = new RoundedBox(8, Color::qvSurface(), Color::qvBorder());
    // The margins are set on the layout before it is handed to the box, giving the 16 padding
    // inside the border.
    content->setContentsMargins(16, 16, 16, 16);
    box->setLayout(content);
    return box;
}

} // namespace

StyleView::StyleView(WritingStyleRepository& styles, QWidget* parent)
    : QWidget(parent)
    , m_model(styles) {
    setObjectName(QStringLiteral("styleView"));
    // WA_StyledBackground lets a style-sheet background be painted on this plain QWidget.
    setAttribute(Qt::WA_StyledBackground);
    DesignSystem::setRole(this, QVRole::page);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("styleScroll"));
    // A resizable widget follows the viewport's width. With no horizontal scroll bar, the
    // word-wrapped labels wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    DesignSystem::setRole(page, QVRole::clear);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->addWidget(
        new QVLabel(QStringLiteral("Style"), FontToken::qvPageTitle, ColorToken::qvTextPrimary));
    column->addWidget(buildTabs());
    column->addWidget(buildIntroduction());

    auto* editor = new QVBoxLayout;
    editor->setSpacing(20);
    editor->addWidget(buildFormalityCard());
    editor->addWidget(buildInstructions());
    column->addLayout(editor);
    // The trailing stretch keeps the sections at the top when the page is taller than its content.
    column->addStretch();
    scroll->setWidget(page);
    // The viewport does not fill its background, so the page's own background shows behind the
    // scrolled content.
    scroll->viewport()->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // These connections come after the build so that the slots find every pointer set. The model's
    // first selection emitted nothing, so the two explicit calls fill the widgets once.
    connect(&m_model, &StyleViewModel::selectedCategoryChanged, this, &StyleView::showSelectedCategory);
    connect(&m_model, &StyleViewModel::styleChanged, this, &StyleView::showStyle);
    showSelectedCategory();
    showStyle();
}

QWidget* StyleView::buildTabs() {
    auto* tabs = new QWidget;
    auto* row = new QHBoxLayout(tabs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    for (StyleCategory category : allStyleCategories) {
        auto* tab = new StyleCategoryTab(styleCategoryTitle(category));
        // Names are the prefix plus the category's stored raw value, one per tab.
        tab->setObjectName(QStringLiteral("styleTab.") + styleCategoryStoredValue(category));
        connect(tab, &QAbstractButton::clicked, this,
                [this, category] { m_model.setSelectedCategory(category); });
        row->addWidget(tab, 0, Qt::AlignVCenter);
        // The pairs are kept so that showSelectedCategory can mark exactly the selected tab.
        m_tabs.emplace_back(category, tab);
    }
    row->addStretch();
    return tabs;
}

QWidget* StyleView::buildIntroduction() {
    auto* introduction = new QWidget;
    auto* column = new QVBoxLayout(introduction);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Our own fixed text, so rich text is safe here: it sets the last word in italics.
    auto* headline = new QLabel(QStringLiteral("Make Quorvel sound like <i>you</i>"));
    headline->setTextFormat(Qt::RichText);
    headline->setFont(Font::qvHeadline());
    DesignSystem::setTextColor(headline, ColorToken::qvTextPrimary);
    column->addWidget(headline);

    auto* subtitle =
        new QVLabel(QStringLiteral("Quorvel detects which app you're using and applies your style "
                                   "preferences automatically. Customize the formality and tone for "
                                   "each type of app below."),
                    FontToken::qvSubtitle, ColorToken::qvTextSecondary);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    const QColor success = Color::qvSuccess();
    // The note uses the success colour at 10% for its fill and 30% for its border, matching its
    // symbol and text.
    auto* note = new RoundedBox(8, Color::withOpacity(success, 0.1), Color::withOpacity(success, 0.3));
    note->setObjectName(QStringLiteral("cleanupNote"));
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 12, 12, 12);
    noteRow->setSpacing(8);
    noteRow->addWidget(new QVSymbol(QStringLiteral("info.circle.fill"), 13, success));
    auto* noteText =
        new QVLabel(QStringLiteral("Style settings only apply when text cleanup is enabled in Settings."),
                    FontToken::qvCaption, ColorToken::qvSuccess);
    noteText->setWordWrap(true);
    // Stretch factor 1 gives the text the remaining width, so it wraps beside the fixed-size
    // symbol.
    noteRow->addWidget(noteText, 1);
    column->addWidget(note);

    column->addWidget(buildApplicationsCard());
    return introduction;
}

QWidget* StyleView::buildApplicationsCard() {
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->addWidget(new QVLabel(QStringLiteral("Which apps use each style"), FontToken::qvSectionTitle,
                                  ColorToken::qvTextPrimary));
    for (StyleCategory category : allStyleCategories) {
        // Rows start transparent. showSelectedCategory tints the selected one and recolours both
        // of its labels.
        auto* box = new RoundedBox(6, Qt::transparent);
        box->setObjectName(QStringLiteral("applications.") + styleCategoryStoredValue(category));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);
        auto* title = tintedLabel(styleCategoryTitle(category), Font::qvLabel());
        // A fixed title width lines up the application lists in one column across all rows.
        title->setFixedWidth(140);
        auto* applications = tintedLabel(styleCategoryApplications(category), Font::qvCaption());
        applications->setWordWrap(true);
        row->addWidget(title, 0, Qt::AlignTop);
        row->addWidget(applications, 1, Qt::AlignTop);
        column->addWidget(box);
        // Each row's widgets are recorded with their category so they can be restyled when the
        // selection changes.
        m_applicationsRows.push_back({category, box, title, applications});
    }
    auto* applicationsCard = card(column);
    applicationsCard->setObjectName(QStringLiteral("applicationsCard"));
    return applicationsCard;
}

QWidget* StyleView::buildFormalityCard() {
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(
        new QVLabel(QStringLiteral("Formality"), FontToken::qvSectionTitle, ColorToken::qvTextPrimary));

    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(
        new QVLabel(QStringLiteral("Very Casual"), FontToken::qvCaption, ColorToken::qvTextSecondary));
    m_formality = new QSlider(Qt::Horizontal);
    m_formality->setObjectName(QStringLiteral("formalitySlider"));
    m_formality->setRange(StyleViewModel::minimumFormality, StyleViewModel::maximumFormality);
    m_formality->setSingleStep(1);
    // A page step of 1 makes a click on the groove move one level, like an arrow key.
    m_formality->setPageStep(1);
    sliderRow->addWidget(m_formality, 1);
    sliderRow->addWidget(
        new QVLabel(QStringLiteral("Formal"), FontToken::qvCaption, ColorToken::qvTextSecondary));
    column->addLayout(sliderRow);

    m_formalityDescription = new QVLabel(QString(), FontToken::qvCaption, ColorToken::qvTextTertiary);
    m_formalityDescription->setObjectName(QStringLiteral("formalityDescription"));
    column->addWidget(m_formalityDescription);

    // The model is updated before the description is refreshed, because showFormalityDescription
    // reads the formality back from the model's record.
    connect(m_formality, &QSlider::valueChanged, this, [this](int value) {
        m_model.setFormality(value);
        showFormalityDescription();
    });
    auto* formalityCard = card(column);
    formalityCard->setObjectName(QStringLiteral("formalityCard"));
    return formalityCard;
}

QWidget* StyleView::buildInstructions() {
    auto* instructions = new QWidget;
    auto* column = new QVBoxLayout(instructions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new QVLabel(QStringLiteral("Custom Instructions"), FontToken::qvSectionTitle,
                                  ColorToken::qvTextPrimary));
    m_instructionsPrompt = new QVLabel(QString(), FontToken::qvCaption, ColorToken::qvTextSecondary);
    m_instructionsPrompt->setObjectName(QStringLiteral("instructionsPrompt"));
    column->addWidget(m_instructionsPrompt);

    auto* box = new RoundedBox(6, Color::qvSurface(), Color::qvBorder());
    auto* padding = new QVBoxLayout(box);
    padding->setContentsMargins(8, 8, 8, 8);
    m_instructions = new QPlainTextEdit;
    m_instructions->setObjectName(QStringLiteral("instructionsEditor"));
    DesignSystem::setRole(m_instructions, QVRole::editor);
    m_instructions->setFont(Font::qvBody());
    // The editor has a fixed height of 80; longer text scrolls inside it.
    m_instructions->setFixedHeight(80);
    m_instructions->setFrameShape(QFrame::NoFrame);
    // With no document margin, frame or viewport fill, the RoundedBox behind the editor shows
    // through, and its 8 padding gives the gap to the border.
    m_instructions->document()->setDocumentMargin(0);
    m_instructions->viewport()->setAutoFillBackground(false);
    padding->addWidget(m_instructions);
    column->addWidget(box);

    connect(m_instructions, &QPlainTextEdit::textChanged, this,
            [this] { m_model.setCustomInstructions(EditorText::of(*m_instructions)); });
    return instructions;
}

void StyleView::showSelectedCategory() {
    const StyleCategory selected = m_model.selectedCategory();
    for (const auto& [category, tab] : m_tabs)
        tab->setSelected(category == selected);
    for (const ApplicationsRow& row : m_applicationsRows) {
        const bool isSelected = row.category == selected;
        // The selected row gets an accent fill at 10%, an accent title and the accent at 80% for
        // its list. Every other row returns to transparent and the usual text colours.
        row.box->setFill(isSelected ? Color::withOpacity(Color::qvAccent(), 0.1) : QColor(Qt::transparent));
        setLabelColor(row.title, isSelected ? Color::qvAccent() : Color::qvTextPrimary());
        setLabelColor(row.applications,
                      isSelected ? Color::withOpacity(Color::qvAccent(), 0.8) : Color::qvTextSecondary());
    }
    // The prompt names the selected category in lower case, for example "work messages".
    m_instructionsPrompt->setText(StyleViewModel::instructionsPrompt(selected));
}

void StyleView::showStyle() {
    const WritingStyle& style = m_model.style();
    {
        // A stored value outside 1...5 is shown at the nearest end but never written back.
        const QSignalBlocker blocker(m_formality);
        m_formality->setValue(StyleViewModel::sliderPosition(style.formality));
    }
    // The description is refreshed outside the blocker, because the blocked slider sent no
    // valueChanged to do it.
    showFormalityDescription();
    // Only a text that differs replaces the editor's, so the cursor stays where the user types.
    if (EditorText::of(*m_instructions) != style.customInstructions) {
        const QSignalBlocker blocker(m_instructions);
        m_instructions->setPlainText(style.customInstructions);
    }
}

void StyleView::showFormalityDescription() {
    m_formalityDescription->setText(StyleViewModel::formalityDescription(m_model.style().formality));
}

} // namespace quorvel
