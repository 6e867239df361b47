#pragma once

#include "ui/dashboard/StatsBarModel.h"

#include <QWidget>

class QLabel;

namespace quorvel {

/// The home page's statistics: days, words and words per minute, each a symbol, a value and a
/// label (StatsBarModel holds the formulas). Values are labels named "statsDays", "statsWords"
/// and "statsWordsPerMinute".
class StatsBarView : public QWidget {
    Q_OBJECT
public:
    explicit StatsBarView(QWidget* parent = nullptr);

    void setModel(const StatsBarModel& model);

private:
    QLabel* m_days;
    QLabel* m_words;
    QLabel* m_wordsPerMinute;
};

} // namespace quorvel
