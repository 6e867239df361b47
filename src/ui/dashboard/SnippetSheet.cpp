/*
 * Builds the shared body of the add and edit sheets: a fixed-width, window-modal dialog with one
 * column holding a title, the labelled trigger, content and category inputs, and a button row.
 * Every label, the hint and the editor box get a fixed vertical policy, and the top layout pins
 * the dialog to its layout's size, so the height is exactly the content's. It grows only by the
 * hint line when a hint text is given. Here only Cancel is wired, to reject; the inputs and the
 * confirm button are handed to derived sheets as protected members, and contentText reads the
 * editor.
 */
#include "ui/dashboard/SnippetSheet.h"

#include "ui/dashboard/EditorText.h"
#include "ui/dashboard/RoundedBox.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVLabel.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <limits>

namespace quorvel {

namespace {

// Makes a single-line input with `placeholder` as its empty-state text and `name` as its object
// name, with the length limit raised as far as an int allows.
QLineEdit* field(const QString& placeholder, const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    // The default limit of 32,767 characters would cut a longer stored text without a word.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

/// Nothing in a sheet grows taller than its content, so the sheet's height is its content's.
template <typename W> W* fixedHeight(W* widget) {
    widget->setSizePolicy(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    return widget;
}

// Starts a labelled column with 4 points between the label and whatever the caller adds below it;
// the label is fixed in height like everything else in the sheet.
QVBoxLayout* group(const QString& label) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(fixedHeight(new QVLabel(label, FontToken::qvLabel, ColorToken::qvTextSecondary)));
    return column;
}

} // namespace

SnippetSheet::SnippetSheet(const Texts& texts, QWidget* parent)
    : QDialog(parent)
    , m_trigger(field(texts.triggerPlaceholder, QStringLiteral("triggerField")))
    , m_content(new QPlainTextEdit)
    , m_category(field(texts.categoryPlaceholder, QStringLiteral("categoryField")))
    , m_cancel(new QVButton(QVButton::Kind::bordered, QStringLiteral("Cancel")))
    , m_confirm(new QVButton(QVButton::Kind::primary, texts.confirm)) {
    setWindowTitle(texts.title);
    // Window-modal blocks input only to the parent's window, not to every window of the
    // application.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_StyledBackground);
    DesignSystem::setRole(this, QVRole::page);
    setFixedWidth(sheetWidth);

    auto* sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(24, 24, 24, 24);
    sheet->setSpacing(20);
    // With SetMinAndMaxSize the layout sets the dialog's minimum and maximum to its own, so
    // together with the fixed width and fixed-height children the sheet cannot be resized and
    // follows its content.
    sheet->setSizeConstraint(QLayout::SetMinAndMaxSize);

    auto* title = fixedHeight(new QVLabel(texts.title, FontToken::qvSectionTitle, ColorToken::qvTextPrimary));
    title->setObjectName(QStringLiteral("sheetTitle"));
    sheet->addWidget(title, 0, Qt::AlignHCenter);

    auto* fields = new QVBoxLayout;
    fields->setSpacing(12);

    auto* trigger = group(QStringLiteral("Trigger phrase"));
    trigger->addWidget(m_trigger);
    if (!texts.triggerHint.isEmpty()) {
        auto* hint =
            fixedHeight(new QVLabel(texts.triggerHint, FontToken::qvCaption, ColorToken::qvTextTertiary));
        hint->setObjectName(QStringLiteral("triggerHint"));
        trigger->addWidget(hint);
    }
    fields->addLayout(trigger);

    auto* content = group(QStringLiteral("Content"));
    // The rounded box draws the field's fill and border. The editor inside has no frame, no
    // document margin and a transparent viewport, so the box's 8-point padding reads as the
    // editor's own inner margin.
    auto* editorBox = fixedHeight(new RoundedBox(6, Color::qvSurface(), Color::qvBorder()));
    auto* editorPadding = new QVBoxLayout(editorBox);
    editorPadding->setContentsMargins(8, 8, 8, 8);
    m_content->setObjectName(QStringLiteral("contentEditor"));
    DesignSystem::setRole(m_content, QVRole::editor);
    m_content->setFont(Font::qvBody());
    // A fixed 100-point height keeps the sheet from growing with the text; longer content scrolls
    // inside the editor.
    m_content->setFixedHeight(100);
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->document()->setDocumentMargin(0);
    m_content->viewport()->setAutoFillBackground(false);
    editorPadding->addWidget(m_content);
    content->addWidget(editorBox);
    fields->addLayout(content);

    auto* category = group(QStringLiteral("Category (optional)"));
    category->addWidget(m_category);
    fields->addLayout(category);
    sheet->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Return in a field types nothing and triggers no button: only clicks close the sheet.
    for (QPushButton* button : {m_cancel, m_confirm}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    buttons->addWidget(m_cancel);
    // The stretch pushes Cancel to the leading edge and the confirm button to the trailing edge
    // whatever their label widths.
    buttons->addStretch();
    buttons->addWidget(m_confirm);
    sheet->addLayout(buttons);

    // QDialog also maps Escape to reject, so both ways of cancelling end the same way.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString SnippetSheet::contentText() const {
    return EditorText::of(*m_content);
}

} // namespace quorvel
