/*
 * Builds day sections into one content widget, in batches. setGroups swaps in a fresh, empty
 * content widget and resets the cursor (group index, item index within that group, rows built).
 * Each buildMore call continues from that cursor and opens a new section whenever the item index
 * is zero. Rows come from the source, in group order, when one is set, and from the groups' own
 * items otherwise.
 */
#include "ui/dashboard/HistoryListView.h"

#include "ui/dashboard/TranscriptionRowView.h"
#include "ui/design/QVLabel.h"

#include <QVBoxLayout>

namespace quorvel {

HistoryListView::HistoryListView(QWidget* parent)
    : QWidget(parent)
    , m_sections(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("historyList"));
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(0);
}

void HistoryListView::setGroups(QList<DayGroup> groups, RowSource source) {
    // The old content is hidden and detached now, so it leaves the layout at once; its deletion
    // waits for the event loop.
    if (m_content) {
        m_content->hide();
        m_sections->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_sections->addWidget(m_content);
    m_groups = std::move(groups);
    m_source = std::move(source);
    m_currentSection = nullptr;
    m_nextGroup = 0;
    m_nextItem = 0;
    m_builtRows = 0;
    m_totalRows = 0;
    for (const DayGroup& group : m_groups)
        m_totalRows += int(group.items.size());
}

void HistoryListView::buildMore(int rows) {
    auto* column = static_cast<QVBoxLayout*>(m_content->layout());
    // Clamped to the rows not yet built. For example, asking for 15 with 40 in total and 30 built
    // gives 10, and once every row is built nothing happens.
    rows = std::min(rows, m_totalRows - m_builtRows);
    if (rows <= 0)
        return;
    QList<HistoryItem> fetched;
    if (m_source) {
        fetched = m_source(m_builtRows, rows);
        // The store changed since the groups were made; its changed() brings a full reload.
        rows = int(fetched.size());
    }
    qsizetype next = 0;
    // Ends when the requested or fetched rows are used up or the groups run out; `next` walks the
    // fetched list in order.
    while (rows > 0 && hasMore()) {
        const DayGroup& group = m_groups[m_nextGroup];
        if (m_nextItem == 0) {
            auto* section = new QWidget;
            section->setObjectName(QStringLiteral("daySection"));
            m_currentSection = new QVBoxLayout(section);
            m_currentSection->setContentsMargins(0, 0, 0, 0);
            // Rows carry their own divider band; the label keeps 4 below it plus the usual 4.
            m_currentSection->setSpacing(0);
            auto* label = new QVLabel(group.label.toUpper(), FontToken::qvLabel, ColorToken::qvTextSecondary);
            label->setObjectName(QStringLiteral("dayLabel"));
            label->setContentsMargins(0, 0, 0, 8);
            m_currentSection->addWidget(label);
            column->addWidget(section);
        }
        const HistoryItem& item = m_source ? fetched[next++] : group.items[m_nextItem];
        // The flag is true for every row after its day's first one.
        m_currentSection->addWidget(new TranscriptionRowView(item, m_nextItem > 0));
        ++m_builtRows;
        --rows;
        // After a day's last item the cursor moves to the next group, so the next row opens a new
        // section with its label.
        if (++m_nextItem >= group.items.size()) {
            ++m_nextGroup;
            m_nextItem = 0;
        }
    }
}

} // namespace quorvel
