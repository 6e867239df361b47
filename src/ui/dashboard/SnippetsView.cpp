/*
 * Builds and runs the Snippets page: a header, subtitle, search field and hairline above a stack
 * that shows either the empty state (index 0) or the scrolling list (index 1). All data goes
 * through the view model. The search field sets its search text, and its listChanged runs rebuild.
 * The add sheet's added signal and each row's remove click go back to it as addSnippet and
 * deleteSnippet. rebuild keeps rows in a hash by snippet id, reuses and updates those still
 * listed, and lays them out again in list order. Rows come in batches of rowBatch: scrolling near
 * the end raises the limit and queues another rebuild.
 */
#include "ui/dashboard/SnippetsView.h"

#include "ui/dashboard/AddSnippetSheet.h"
#include "ui/dashboard/EditSnippetSheet.h"
#include "ui/dashboard/Hairline.h"
#include "ui/dashboard/RoundedBox.h"
#include "ui/dashboard/SnippetRow.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <limits>

namespace quorvel {

namespace {

/// "Add new": a plain button drawn on a raised rounded box with a 0.75-point border.
class AddNewButton : public QVButton {
public:
    // A plain button with the plus symbol; the style sheet's padding leaves room between the label
    // and the painted box's edge.
    AddNewButton()
        : QVButton(Kind::plain, QStringLiteral("Add new"), QStringLiteral("plus")) {
        setObjectName(QStringLiteral("addNewButton"));
        setFont(Font::qvLabel());
        setTint(ColorToken::qvTextPrimary);
        setIconSize(QSize(12, 12));
        setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 7px 14px; }")
                          .arg(Color::css(Color::qvTextPrimary())));
    }

protected:
    // Paints the fill and the border first, so the button's own label and symbol land on top. The
    // painter lives in its own block so it has ended before QVButton::paintEvent paints the same
    // widget. A 0.75 pen is centred on its path, so the rectangle is inset by 0.375 to keep the
    // whole stroke inside the widget. The radius shrinks by the same 0.375 to 5.625, so the border
    // follows the fill's 6-point curve.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const double width = 0.75;
            painter.setPen(Qt::NoPen);
            painter.setBrush(Color::qvSurfaceRaised());
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
            painter.setPen(QPen(Color::qvBorder(), width));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2),
                                    6 - width / 2, 6 - width / 2);
        }
        QVButton::paintEvent(event);
    }
};

} // namespace

// Order matters: buildList must have set m_scroll and m_rowsLayout before rebuild runs. The first
// rebuild runs here, so the page shows rows or the empty state before it is ever painted.
SnippetsView::SnippetsView(SnippetRepository& snippets, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_snippets(snippets)
    , m_model(snippets, clock) {
    setObjectName(QStringLiteral("snippetsView"));
    setAttribute(Qt::WA_StyledBackground);
    DesignSystem::setRole(this, QVRole::page);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(buildHeader());

    auto* subtitle =
        new QVLabel(QStringLiteral("Say a trigger phrase and Quorvel will insert the full snippet text."),
                    FontToken::qvSubtitle, ColorToken::qvTextSecondary);
    subtitle->setWordWrap(true);
    subtitle->setContentsMargins(24, 0, 24, 16);
    page->addWidget(subtitle);

    page->addWidget(buildSearchField());
    page->addWidget(new Hairline(Color::qvBorder()));

    m_content = new QStackedWidget;
    m_content->setObjectName(QStringLiteral("snippetsContent"));
    m_emptyState = buildEmptyState();
    m_content->addWidget(m_emptyState);
    // Added second, the list is stack index 1, which rebuild picks whenever the store holds any
    // snippet.
    m_content->addWidget(buildList());
    page->addWidget(m_content, 1);

    connect(&m_model, &SnippetsViewModel::listChanged, this, &SnippetsView::rebuild);
    rebuild();
}

QWidget* SnippetsView::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 24, 24, 8);
    row->addWidget(
        new QVLabel(QStringLiteral("Snippets"), FontToken::qvPageTitle, ColorToken::qvTextPrimary));
    row->addStretch();
    auto* addNew = new AddNewButton;
    connect(addNew, &QPushButton::clicked, this, &SnippetsView::showAddSheet);
    row->addWidget(addNew);
    return header;
}

QWidget* SnippetsView::buildSearchField() {
    auto* box = new RoundedBox(6, Color::qvSurface());
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(new QVSymbol(QStringLiteral("magnifyingglass"), 13, Color::qvTextSecondary()));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Search snippets"));
    m_search->setMaxLength(std::numeric_limits<int>::max());
    DesignSystem::setRole(m_search, QVRole::plainField);
    row->addWidget(m_search, 1);
    // Each keystroke goes straight to the model, which announces listChanged at once when the text
    // differs, so the list is refiltered as the user types.
    connect(m_search, &QLineEdit::textChanged, &m_model, &SnippetsViewModel::setSearchText);

    auto* padded = new QWidget;
    auto* outer = new QVBoxLayout(padded);
    outer->setContentsMargins(24, 0, 24, 8);
    outer->addWidget(box);
    return padded;
}

// The stretches above and below centre the content vertically, and the create button opens the
// same add sheet as the header's "Add new".
QWidget* SnippetsView::buildEmptyState() {
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    column->addStretch();
    column->addWidget(new QVSymbol(QStringLiteral("text.quote"), 40, Color::qvTextTertiary()), 0,
                      Qt::AlignHCenter);
    column->addWidget(new QVLabel(QStringLiteral("No snippets yet"), FontToken::qvSectionTitle,
                                  ColorToken::qvTextSecondary),
                      0, Qt::AlignHCenter);
    auto* message = new QVLabel(QStringLiteral("Create voice shortcuts for frequently used text.\n"
                                               "Say the trigger phrase and the full text will be inserted."),
                                FontToken::qvSubtitle, ColorToken::qvTextTertiary);
    message->setAlignment(Qt::AlignHCenter);
    column->addWidget(message, 0, Qt::AlignHCenter);
    auto* create = new QVButton(QVButton::Kind::primary, QStringLiteral("Create your first snippet"));
    create->setObjectName(QStringLiteral("createFirstSnippetButton"));
    connect(create, &QPushButton::clicked, this, &SnippetsView::showAddSheet);
    column->addWidget(create, 0, Qt::AlignHCenter);
    column->addStretch();
    return empty;
}

// widgetResizable makes the rows widget track the viewport's width, so with the horizontal bar off
// long rows wrap or elide instead of scrolling sideways.
QWidget* SnippetsView::buildList() {
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("snippetList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    DesignSystem::setRole(rows, QVRole::clear);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch();
    m_scroll->setWidget(rows);
    m_scroll->viewport()->setAutoFillBackground(false);
    // valueChanged covers the user scrolling. rangeChanged covers a rebuild or resize that leaves
    // the end already in view. Together they keep adding batches until the viewport is filled or
    // every match is shown.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SnippetsView::showMoreWhenNearEnd);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &SnippetsView::showMoreWhenNearEnd);
    return m_scroll;
}

// The stack shows the empty state only when the store itself holds nothing; a search that matches
// nothing still shows the list, with no rows. At most m_rowLimit matches are listed: 120 matches
// with the limit at 50 make 50 rows.
void SnippetsView::rebuild() {
    m_content->setCurrentIndex(m_model.hasSnippets() ? 1 : 0);
    const QList<Snippet> listed = m_model.filteredSnippets().mid(0, m_rowLimit);

    QSet<QUuid> keep;
    for (const Snippet& snippet : listed)
        keep.insert(snippet.id);
    // Rows whose snippet is no longer listed leave the layout and the hash; the rest stay and are
    // reused below.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        // Possibly the row whose "Remove" started this: it goes once its events are done.
        for (QWidget* widget : {static_cast<QWidget*>(it->row), it->divider}) {
            m_rowsLayout->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
        it = m_rows.erase(it);
    }

    // Lay the rows out again in list order, each followed by its divider, the stretch last.
    while (m_rowsLayout->count() > 0)
        delete m_rowsLayout->takeAt(0);
    for (const Snippet& snippet : listed) {
        auto found = m_rows.find(snippet.id);
        // A snippet new to the list gets a fresh row and its own divider; a kept row is given the
        // current record, and setSnippet returns early when nothing changed.
        if (found == m_rows.end()) {
            auto* divider = new Hairline(Color::qvBorder(), 24);
            found = m_rows.insert(snippet.id, ListedRow{makeRow(snippet), divider});
        } else {
            found->row->setSnippet(snippet);
        }
        m_rowsLayout->addWidget(found->row);
        m_rowsLayout->addWidget(found->divider);
    }
    m_rowsLayout->addStretch();
}

// The edit handler reads row->snippet() at click time, so it sees whatever record the last rebuild
// gave the row. The remove handler captures the id by value, which never changes for a row.
SnippetRow* SnippetsView::makeRow(const Snippet& snippet) {
    auto* row = new SnippetRow(snippet);
    const QUuid id = snippet.id;
    connect(row, &SnippetRow::editRequested, this, [this, row] { showEditSheet(row->snippet()); });
    connect(row, &SnippetRow::removeRequested, this, [this, id] { m_model.deleteSnippet(id); });
    return row;
}

// Goes on only when no more than one viewport height is left below the visible part, and only when
// the last rebuild filled the whole limit; fewer rows than the limit means every match is already
// shown. With a 400-pixel viewport, maximum 1000 and value 650, 350 ≤ 400, so the limit goes from
// 50 to 100.
void SnippetsView::showMoreWhenNearEnd() {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (bar->maximum() - bar->value() > m_scroll->viewport()->height())
        return;
    if (m_rows.size() < m_rowLimit)
        return;
    m_rowLimit += rowBatch;
    // Queued: the scroll bar that asked is still inside its own signal.
    QMetaObject::invokeMethod(this, &SnippetsView::rebuild, Qt::QueuedConnection);
}

// m_addSheet is a QPointer that becomes null once the sheet deletes itself after closing, so this
// guard only blocks a second sheet while one is alive. open() returns at once and the sheet stays
// window-modal.
void SnippetsView::showAddSheet() {
    if (m_addSheet)
        return;
    m_addSheet = new AddSnippetSheet(this);
    m_addSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_addSheet, &AddSnippetSheet::added, &m_model, &SnippetsViewModel::addSnippet);
    m_addSheet->open();
}

// The edit sheet gets the repository and the record as it stood at the click; none of its signals
// is connected here, and the same QPointer guard allows only one at a time.
void SnippetsView::showEditSheet(const Snippet& snippet) {
    if (m_editSheet)
        return;
    m_editSheet = new EditSnippetSheet(m_snippets, snippet, this);
    m_editSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editSheet->open();
}

} // namespace quorvel
