/*
 * Builds the Home page as a scroll area over one column and keeps it current. Repository changes
 * are merged by a zero-interval single-shot timer into one reload(). A clock call reloads just
 * after each local midnight and then schedules itself again. Scrolling near the bottom builds more
 * history rows. reload() reads only tallies for every record, to feed the statistics and the day
 * grouping, while the list fetches full records for each batch through loadRows. The destructor
 * cancels the pending midnight call.
 */
#include "ui/dashboard/HomeView.h"

#include "models/TranscriptionRepository.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "system/HotkeyBindingStore.h"
#include "system/ShortcutNames.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/StatsBarView.h"
#include "ui/dashboard/StyleCard.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"

#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace {
// Rows are added while fewer than this many pixels are left below the visible part.
constexpr int prefetchPixels = 800;
} // namespace

HomeView::HomeView(const Services& services, QWidget* parent)
    : QScrollArea(parent)
    , m_services(services)
    , m_stats(new StatsBarView)
    , m_emptyState(new QWidget)
    , m_emptyHint(new QVLabel(QString(), FontToken::qvSubtitle, ColorToken::qvTextTertiary))
    , m_history(new HistoryListView)
    , m_reloadTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("homePage"));
    // A resizable widget takes the viewport's width and grows in height as rows are built, which
    // changes the scroll range.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DesignSystem::setRole(this, QVRole::page);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("homeContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    DesignSystem::setRole(content, QVRole::page);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto* header = new QHBoxLayout;
    auto* greeting = new QVLabel(HomeViewModel::greeting(m_services.userFullName), FontToken::qvPageTitle,
                                 ColorToken::qvTextPrimary);
    greeting->setObjectName(QStringLiteral("greeting"));
    header->addWidget(greeting, 0, Qt::AlignTop);
    header->addStretch();
    m_stats->setContentsMargins(0, 6, 0, 0);
    header->addWidget(m_stats, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* styleCard = new StyleCard;
    // Forwarded as this view's own signal, so the dashboard needs no access to the card.
    connect(styleCard, &StyleCard::startNowClicked, this, &HomeView::startNowClicked);
    column->addWidget(styleCard);

    const QString notice =
        HomeViewModel::notices(m_services.storeProblem, m_services.defaults.storageNotice());
    // An empty result means there is no store problem and no settings notice, so the line is left
    // out entirely.
    if (!notice.isEmpty()) {
        auto* line = new QVLabel(notice, FontToken::qvCaption, ColorToken::qvWarning);
        line->setObjectName(QStringLiteral("storeNotice"));
        line->setWordWrap(true);
        column->addWidget(line);
    }

    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 40, 0, 0);
    empty->setSpacing(12);
    empty->addWidget(new QVSymbol(QStringLiteral("waveform"), 40, Color::qvTextTertiary()), 0,
                     Qt::AlignHCenter);
    empty->addWidget(new QVLabel(QStringLiteral("No transcriptions yet"), FontToken::qvSectionTitle,
                                 ColorToken::qvTextSecondary),
                     0, Qt::AlignHCenter);
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    empty->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    column->addWidget(m_emptyState);
    column->addWidget(m_history);
    column->addStretch();
    setWidget(content);

    updateEmptyHint();
    // Zero-interval single shot: several changed() signals in one event-loop pass restart the same
    // pending timer and produce one reload.
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(0);
    connect(m_reloadTimer, &QTimer::timeout, this, &HomeView::reload);
    connect(&m_services.history, &TranscriptionRepository::changed, this, &HomeView::scheduleReload);
    // Only the hotkey bindings key affects the hint; every other settings change is ignored.
    connect(&m_services.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsKeys::hotkeyBindings)
            updateEmptyHint();
    });
    // valueChanged covers scrolling, and rangeChanged covers the content growing or the window
    // resizing. So a first batch that falls short of a tall window keeps building until the bar
    // has room or the rows run out.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &HomeView::buildWhileNearBottom);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &HomeView::buildWhileNearBottom);
    reload();
    scheduleMidnight();
}

HomeView::~HomeView() {
    // Without this, the clock could still run the callback, which captures this, after the view is
    // gone.
    m_services.clock.cancelCall(m_midnightCall);
}

// Only what the statistics and the day grouping need of every record; texts are read per batch.
QList<HistoryItem> HomeView::loadItems() const {
    // Each tally becomes an item with no id, text or app name; loadRows fills those in only for
    // the rows actually built.
    QList<HistoryItem> items;
    const QList<TranscriptionRepository::Tally> tallies = m_services.history.fetchTallies();
    items.reserve(tallies.size());
    for (const TranscriptionRepository::Tally& tally : tallies)
        items.append(
            {QUuid(), QString(), tally.timestamp, std::nullopt, tally.wordCount, tally.durationSeconds});
    return items;
}

// Static and given the repository directly, so the row-source lambda captures only a repository
// pointer, not this.
QList<HistoryItem> HomeView::loadRows(TranscriptionRepository& history, qsizetype offset, qsizetype count) {
    QList<HistoryItem> items;
    const QList<Transcription> records = history.fetchRange(offset, count);
    items.reserve(records.size());
    for (const Transcription& record : records)
        items.append({record.id, record.processedText, record.timestamp, record.appName, record.wordCount,
                      record.durationSeconds});
    return items;
}

void HomeView::scheduleReload() {
    m_reloadTimer->start();
}

void HomeView::reload() {
    // The rebuilt list is built at least to this many rows, so a reload does not shorten the list
    // under the user.
    const int keepRows = m_history->builtRows();
    const int scroll = verticalScrollBar()->value();
    const QList<HistoryItem> items = loadItems();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    m_stats->setModel(StatsBarModel(items, zone));
    // An empty history shows the empty state and hides the list, and the other way round.
    m_emptyState->setVisible(items.isEmpty());
    m_history->setVisible(!items.isEmpty());
    // The day labels use the clock's current time in the system zone; the source fetches full
    // records only as batches are built.
    m_history->setGroups(
        HomeViewModel::groupByDay(items, m_services.clock.currentDateTimeUtc(), zone, QLocale()),
        [history = &m_services.history](qsizetype offset, qsizetype count) {
            return loadRows(*history, offset, count);
        });
    // For example, 40 rows built before the change rebuilds 40 rows, while a fresh view builds 15.
    m_history->buildMore(std::max(batchSize, keepRows));
    if (scroll > 0) {
        // The new rows are laid out first (queued layout requests); then the view goes back to
        // where the user was.
        QTimer::singleShot(0, this, [this, scroll] { verticalScrollBar()->setValue(scroll); });
    }
}

void HomeView::buildWhileNearBottom() {
    QScrollBar* bar = verticalScrollBar();
    // Adds one batch while fewer than prefetchPixels remain below the visible part. For example,
    // maximum 2000 and value 1300 leave 700, so 15 more rows are built.
    if (m_history->hasMore() && bar->maximum() - bar->value() < prefetchPixels)
        m_history->buildMore(batchSize);
}

void HomeView::scheduleMidnight() {
    const QDateTime now = m_services.clock.currentDateTimeUtc();
    const QDateTime next = HomeViewModel::nextDayStart(now, QTimeZone::systemTimeZone());
    // A second past midnight, so the new day has surely begun when the labels are made again.
    const qint64 wait = std::max<qint64>(0, now.msecsTo(next)) + 1000;
    // The id is kept for the destructor. The callback clears it, reloads with the new day's
    // labels, then schedules the next midnight.
    m_midnightCall = m_services.clock.callAfter(std::chrono::milliseconds(wait), [this] {
        m_midnightCall = 0;
        reload();
        scheduleMidnight();
    });
}

void HomeView::updateEmptyHint() {
    // The hint names the push-to-talk shortcut as currently stored, which is why it is read again
    // on each hotkey bindings change.
    const QString shortcut = ShortcutNames::pushToTalk(HotkeyBindingStore::load(m_services.defaults));
    m_emptyHint->setText(HomeViewModel::emptyStateHint(shortcut));
}

} // namespace quorvel
