#pragma once

#include "base/Clock.h"
#include "ui/dashboard/HistoryItem.h"
#include "ui/dashboard/HomeViewModel.h"

#include <QScrollArea>

class QLabel;
class QTimer;

namespace quorvel {

class HistoryListView;
class StatsBarView;
class TranscriptionRepository;
class UserDefaults;

/// The Home tab: the greeting with the statistics, the style card, and the history grouped by day
/// (newest first), or the empty state. It follows the repository's `changed()` (coalesced, the
/// scroll position kept) and midnight (Today and Yesterday move on) while it is shown. Rows are
/// built in batches as the user scrolls; the statistics count every record. When the store runs
/// in memory, one line says that history is not being saved and why.
class HomeView : public QScrollArea {
    Q_OBJECT
public:
    struct Services {
        TranscriptionRepository& history;
        HistoryStoreProblem storeProblem = HistoryStoreProblem::none;
        UserDefaults& defaults;
        Clock& clock;
        QString userFullName;
    };

    explicit HomeView(const Services& services, QWidget* parent = nullptr);
    ~HomeView() override;

    /// Rows built per batch; the first batch fills a window of usual height.
    static constexpr int batchSize = 15;

Q_SIGNALS:
    /// "Start now" on the style card.
    void startNowClicked();

private:
    void reload();
    void scheduleReload();
    void scheduleMidnight();
    void buildWhileNearBottom();
    void updateEmptyHint();
    QList<HistoryItem> loadItems() const;
    static QList<HistoryItem> loadRows(TranscriptionRepository& history, qsizetype offset, qsizetype count);

    Services m_services;
    StatsBarView* m_stats;
    QWidget* m_emptyState;
    QLabel* m_emptyHint;
    HistoryListView* m_history;
    QTimer* m_reloadTimer;
    Clock::CallId m_midnightCall = 0;
};

} // namespace quorvel
