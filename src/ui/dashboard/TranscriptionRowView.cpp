/*
 * Paints one history record as a row: its local time, the processed text elided to at most three
 * lines, and the application name when there is one. A hairline sits above the row when
 * dividerAbove is set. heightForWidth lays the text out the same way paintEvent does, so the
 * height follows the width. A copy button is made on first hover, shown only while hovered, and
 * cross-fades between a copy symbol and a checkmark as m_feedback reports the copied state.
 */
#include "ui/dashboard/TranscriptionRowView.h"

#include "platform/DateTimeText.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ElidedText.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"
#include "ui/design/SymbolIcons.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace quorvel {

namespace {
constexpr int paddingY = 6;
// The time column is 70 wide. The text begins one spacing after it, and a second spacing separates
// the text from the 24-wide copy button.
constexpr int timeWidth = 70;
constexpr int spacing = 12;
constexpr int copySize = 24;
constexpr int copySymbolSize = 11;
constexpr int appNameGap = 4;
// The divider sits between two rows of a day, 4 points from each.
constexpr int dividerBand = 4 + 1 + 4;
constexpr int maxTextLines = 3;
constexpr int iconSwapMs = 150;
} // namespace

TranscriptionRowView::TranscriptionRowView(HistoryItem item, bool dividerAbove, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_dividerAbove(dividerAbove)
    , m_time(timeText(m_item.timestamp))
    , m_feedback([this](std::chrono::milliseconds delay,
                        std::function<void()> reset) { QTimer::singleShot(delay, this, std::move(reset)); },
                 [this](bool copied) { showCopied(copied); }) {
    setObjectName(QStringLiteral("transcriptionRow"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets a layout ask heightForWidth, since a narrower row wraps the text into
    // more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_iconSwap.setStartValue(0.0);
    m_iconSwap.setEndValue(1.0);
    m_iconSwap.setDuration(iconSwapMs);
    m_iconSwap.setEasingCurve(QEasingCurve::InOutQuad);
}

QString TranscriptionRowView::timeText(const QDateTime& timestamp) {
    // The timestamp is converted to local time, and only its time of day is formatted.
    return DateTimeText::shortTime(timestamp.toLocalTime().time());
}

int TranscriptionRowView::top() const {
    // With a divider, content starts at 9 + 6 = 15; without one, at 6.
    return (m_dividerAbove ? dividerBand : 0) + paddingY;
}

int TranscriptionRowView::textWidth(int width) const {
    // The width left for text is the row width minus 118: at 600 wide, 600 - 70 - 12 - 12 - 24 =
    // 482. It never drops below 1.
    return std::max(1, width - timeWidth - spacing - spacing - copySize);
}

QStringList TranscriptionRowView::visibleLines() const {
    return ElidedText::layout(m_item.processedText, Font::systemBody(), textWidth(width()), maxTextLines)
        .lines;
}

int TranscriptionRowView::heightForWidth(int width) const {
    // An empty text still reserves one line.
    const qsizetype lines = std::max<qsizetype>(
        1, ElidedText::layout(m_item.processedText, Font::systemBody(), textWidth(width), maxTextLines)
               .lines.size());
    int height = int(lines) * QFontMetrics(Font::systemBody()).lineSpacing();
    if (m_item.appName)
        height += appNameGap + QFontMetrics(Font::systemCaption2()).lineSpacing();
    // The content is at least as tall as the copy button. For example, two body lines at 17
    // spacing with no application name and no divider give 6 + max(34, 24) + 6 = 46.
    return top() + std::max(height, copySize) + paddingY;
}

QSize TranscriptionRowView::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 600;
    return {width, heightForWidth(width)};
}

void TranscriptionRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_dividerAbove)
        Painting::hairlineRule(painter, QRectF(0, 4, width(), 1), Color::qvBorder());
    const int y = top();

    painter.setFont(Font::systemCaption());
    painter.setPen(Color::qvTextSecondary());
    const QFontMetrics captionMetrics(Font::systemCaption());
    painter.drawText(QRect(0, y, timeWidth, captionMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(m_time, Qt::ElideRight, timeWidth));

    const int textLeft = timeWidth + spacing;
    const int available = textWidth(width());
    const QFontMetrics bodyMetrics(Font::systemBody());
    painter.setFont(Font::systemBody());
    painter.setPen(Color::qvTextPrimary());
    int lineY = y;
    for (const QString& line :
         ElidedText::layout(m_item.processedText, Font::systemBody(), available, maxTextLines).lines) {
        painter.drawText(QRect(textLeft, lineY, available, bodyMetrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        lineY += bodyMetrics.lineSpacing();
    }
    // The application name is drawn 4 below the last text line and elided to the text width.
    if (m_item.appName) {
        const QFontMetrics appMetrics(Font::systemCaption2());
        painter.setFont(Font::systemCaption2());
        painter.setPen(Color::qvTextTertiary());
        painter.drawText(QRect(textLeft, lineY + appNameGap, available, appMetrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         appMetrics.elidedText(*m_item.appName, Qt::ElideRight, available));
    }
}

QToolButton* TranscriptionRowView::copyButton() {
    if (m_copyButton)
        return m_copyButton;
    m_copyButton = new QToolButton(this);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setFixedSize(copySize, copySize);
    m_copyButton->setIconSize(QSize(copySymbolSize, copySymbolSize));
    m_copyButton->setCursor(Qt::PointingHandCursor);
    m_copyButton->setToolTip(QStringLiteral("Copy"));
    DesignSystem::setRole(m_copyButton, QVRole::chipButton);
    m_copyButton->move(width() - copySize, top());
    // showCopied returns early while no button exists, so the new button takes m_feedback's
    // current state here. No symbol has been shown yet, so the icon is set without a fade.
    showCopied(m_feedback.copied());
    connect(m_copyButton, &QToolButton::clicked, this, [this] {
        copyToClipboard();
        m_feedback.clicked();
    });
    return m_copyButton;
}

void TranscriptionRowView::copyToClipboard() {
    // A fresh mime object holds only text/plain: earlier contents of other types are gone.
    auto* data = new QMimeData;
    data->setText(m_item.processedText);
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void TranscriptionRowView::showCopied(bool copied) {
    if (!m_copyButton)
        return;
    m_copyButton->setProperty("copied", copied);
    const QString symbol = copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
    const QString previous = m_shownSymbol;
    m_shownSymbol = symbol;
    m_iconSwap.stop();
    // There is no fade for the first symbol, for a repeat of the same symbol, or while the button
    // is hidden. Stopping first keeps a running fade from overwriting this icon.
    if (previous.isEmpty() || previous == symbol || !m_copyButton->isVisible()) {
        m_copyButton->setIcon(SymbolIcons::icon(symbol, Color::qvTextTertiary()));
        return;
    }
    // Cross-fade: the old symbol fades out as the new one fades in.
    m_iconSwap.disconnect(this);
    connect(
        &m_iconSwap, &QVariantAnimation::valueChanged, this, [this, previous, symbol](const QVariant& value) {
            const double progress = value.toDouble();
            const qreal ratio = m_copyButton->devicePixelRatioF();
            // The blend is drawn at the button's device pixel ratio so the symbols stay sharp.
            QPixmap blend(QSize(copySymbolSize, copySymbolSize) * ratio);
            blend.setDevicePixelRatio(ratio);
            blend.fill(Qt::transparent);
            QPainter painter(&blend);
            painter.setOpacity(1.0 - progress);
            painter.drawPixmap(0, 0,
                               SymbolIcons::pixmap(previous, copySymbolSize, Color::qvTextTertiary(), ratio));
            painter.setOpacity(progress);
            painter.drawPixmap(0, 0,
                               SymbolIcons::pixmap(symbol, copySymbolSize, Color::qvTextTertiary(), ratio));
            painter.end();
            m_copyButton->setIcon(QIcon(blend));
        });
    // At the end, the plain icon of the new symbol replaces the last blended frame.
    connect(&m_iconSwap, &QVariantAnimation::finished, this,
            [this, symbol] { m_copyButton->setIcon(SymbolIcons::icon(symbol, Color::qvTextTertiary())); });
    m_iconSwap.start();
}

void TranscriptionRowView::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    copyButton()->show();
    QWidget::enterEvent(event);
}

void TranscriptionRowView::leaveEvent(QEvent* event) {
    m_hovered = false;
    if (m_copyButton)
        m_copyButton->hide();
    // A hidden button needs no cross-fade: it shows the end state.
    if (m_iconSwap.state() == QAbstractAnimation::Running)
        m_iconSwap.setCurrentTime(m_iconSwap.duration());
    QWidget::leaveEvent(event);
}

void TranscriptionRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_copyButton)
        m_copyButton->move(width() - copySize, top());
}

void TranscriptionRowView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("rowMenu"));
    // The menu copies without telling m_feedback, so the button does not switch to the checkmark.
    menu.addAction(QStringLiteral("Copy"), this, [this] { copyToClipboard(); });
    menu.exec(event->globalPos());
}

} // namespace quorvel
