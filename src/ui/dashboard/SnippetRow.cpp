/*
 * Builds one row of the snippets list. The leading side holds a mic symbol and the quoted trigger,
 * with up to two lines of content below them. The trailing side holds the category, the use count
 * and two text buttons. The constructor fills every label from the snippet, and setSnippet
 * refreshes the same labels in place when the page reuses the row for a changed record. Both paths
 * go through showCategory and the same visibility rule for the use count, so a fresh row and a
 * reused one look alike. The buttons only forward their clicks as editRequested and
 * removeRequested.
 */
#include "ui/dashboard/SnippetRow.h"

#include "ui/dashboard/SnippetsViewModel.h"
#include "ui/design/Color.h"
#include "ui/design/Font.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVElidedLabel.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The trigger has no line limit; this only bounds how much of an absurdly long one is laid out.
constexpr int triggerLines = 10000;

// Both colours go into one style sheet, so the text turns to `hover` under the pointer with no
// event code, and rests in the secondary text colour otherwise.
QPushButton* rowButton(const QString& text, const QColor& hover, const QString& name) {
    auto* button = new QVButton(QVButton::Kind::plain, text);
    button->setObjectName(name);
    button->setFont(Font::qvCaption());
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; } QPushButton:hover { color: %2; }")
                              .arg(Color::css(Color::qvTextSecondary()), Color::css(hover)));
    return button;
}

} // namespace

SnippetRow::SnippetRow(const Snippet& snippet, QWidget* parent)
    : QWidget(parent)
    , m_snippet(snippet)
    , m_trigger(new QVElidedLabel(SnippetsViewModel::quotedTrigger(snippet.trigger), triggerLines))
    , m_content(new QVElidedLabel(snippet.content, 2))
    , m_category(new QVLabel(QString(), FontToken::qvCaption, ColorToken::qvTextTertiary))
    , m_usage(new QVLabel(SnippetsViewModel::usageText(snippet.usageCount), FontToken::qvCaption,
                          ColorToken::qvTextTertiary))
    , m_edit(rowButton(QStringLiteral("Edit"), Color::qvTextPrimary(), QStringLiteral("editButton")))
    , m_remove(rowButton(QStringLiteral("Remove"), Color::systemRed(), QStringLiteral("removeButton"))) {
    setObjectName(QStringLiteral("snippetRow"));
    m_trigger->setObjectName(QStringLiteral("snippetTrigger"));
    m_trigger->setFont(Font::qvBodyMedium());
    m_trigger->setColor(Color::qvTextPrimary());
    m_content->setObjectName(QStringLiteral("snippetContent"));
    m_content->setFont(Font::qvSubtitle());
    m_content->setColor(Color::qvTextSecondary());
    m_category->setObjectName(QStringLiteral("snippetCategory"));
    m_usage->setObjectName(QStringLiteral("snippetUsage"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 10, 24, 10);
    // Top alignment keeps the trailing group level with the trigger's first line when the content
    // wraps to a second line or the trigger runs long.
    row->setAlignment(Qt::AlignTop);

    auto* leading = new QVBoxLayout;
    leading->setSpacing(4);
    auto* triggerLine = new QHBoxLayout;
    triggerLine->setSpacing(6);
    auto* mic = new QVSymbol(QStringLiteral("mic.fill"), Font::qvCaption().pixelSize(), Color::qvWarning());
    // As high as the trigger's first line, so the symbol sits centred beside it.
    mic->setFixedHeight(QFontMetrics(Font::qvBodyMedium()).lineSpacing());
    triggerLine->addWidget(mic, 0, Qt::AlignTop);
    triggerLine->addWidget(m_trigger, 1);
    leading->addLayout(triggerLine);
    leading->addWidget(m_content);
    // Stretch 1 gives the leading column all the spare width, so the trailing group keeps its
    // natural width and stays pressed against the right margin.
    row->addLayout(leading, 1);

    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(12);
    trailing->addWidget(m_category);
    trailing->addWidget(m_usage);
    trailing->addWidget(m_edit);
    trailing->addWidget(m_remove);
    row->addLayout(trailing);
    // Without this the trailing group would centre vertically in a two-line row and drift below
    // the trigger.
    row->setAlignment(trailing, Qt::AlignTop);

    connect(m_edit, &QPushButton::clicked, this, &SnippetRow::editRequested);
    connect(m_remove, &QPushButton::clicked, this, &SnippetRow::removeRequested);
    showCategory();
    // The label is hidden below 1 rather than left empty, so it takes no spacing in the trailing
    // group; usageText also returns an empty string there.
    m_usage->setVisible(snippet.usageCount >= 1);
}

void SnippetRow::setSnippet(const Snippet& snippet) {
    // Equal records return early, so a rebuild that hands every staying row its unchanged snippet
    // changes no label and causes no relayout.
    if (snippet == m_snippet)
        return;
    m_snippet = snippet;
    m_trigger->setText(SnippetsViewModel::quotedTrigger(snippet.trigger));
    m_content->setText(snippet.content);
    showCategory();
    m_usage->setText(SnippetsViewModel::usageText(snippet.usageCount));
    m_usage->setVisible(snippet.usageCount >= 1);
}

// The text is first cut to 4 × 180 = 720 characters, which bounds how much of a very long category
// is measured. It is then elided at 180 pixels with a trailing ellipsis. Visibility is decided
// from the full category, so only an empty one hides the label.
void SnippetRow::showCategory() {
    const QString& category = m_snippet.category;
    m_category->setVisible(!category.isEmpty());
    m_category->setText(m_category->fontMetrics().elidedText(category.left(4 * maximumCategoryWidth),
                                                             Qt::ElideRight, maximumCategoryWidth));
}

} // namespace quorvel
