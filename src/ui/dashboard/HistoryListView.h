#pragma once

#include "ui/dashboard/HomeViewModel.h"

#include <QWidget>

class QVBoxLayout;

#include <functional>

namespace quorvel {

/// The history's day sections (label in upper case, then rows with full-width dividers between
/// them), built in batches: `setGroups` builds nothing, `buildMore` adds the next rows, so a long
/// history costs only what is on screen. The home page asks for more as the user scrolls.
///
/// The groups give the labels and how many records each day has; the records of a batch come
/// from `RowSource` (offset and count in the groups' order), so only shown records are read in
/// full. Without a source, the groups' own items are shown.
class HistoryListView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryListView(QWidget* parent = nullptr);

    using RowSource = std::function<QList<HistoryItem>(qsizetype offset, qsizetype count)>;

    /// Replaces the sections; the old widgets are deleted later (never inside their own event).
    void setGroups(QList<DayGroup> groups, RowSource source = {});
    /// Builds up to `rows` more rows (with their section headers and dividers).
    void buildMore(int rows);
    bool hasMore() const { return m_nextGroup < m_groups.size(); }
    int builtRows() const { return m_builtRows; }
    int totalRows() const { return m_totalRows; }

private:
    QList<DayGroup> m_groups;
    RowSource m_source;
    QVBoxLayout* m_sections;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_currentSection = nullptr;
    qsizetype m_nextGroup = 0;
    qsizetype m_nextItem = 0;
    int m_builtRows = 0;
    int m_totalRows = 0;
};

} // namespace quorvel
