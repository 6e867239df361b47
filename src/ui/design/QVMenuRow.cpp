/*
 * Paints a menu row by hand: a hover or focus fill, a symbol centred in a fixed column, an
 * optional shortcut badge pinned to the trailing edge, and the title elided into the room left
 * over. sizeHint adds up the same paddings and widths that paintEvent lays out, so changing a
 * constant moves both. Clicks run the stored action only while the row is enabled.
 */
#include "ui/design/QVMenuRow.h"

#include "ui/design/ButtonKeys.h"
#include "ui/design/Color.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"
#include "ui/design/SymbolIcons.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

namespace quorvel {

namespace {
constexpr int paddingX = 12;
constexpr int paddingY = 8;
constexpr int spacing = 8;
constexpr int iconColumn = 18;
constexpr int symbolSize = 13;
constexpr int badgePaddingX = 6;
constexpr int badgePaddingY = 2;

QFont titleFont() {
    return Font::system(13);
}
QFont badgeFont() {
    return Font::system(11, FontWeight::medium);
}
} // namespace

// Every click, whether by mouse or by a key press the button turns into a click, reaches the
// action through the single clicked connection made below.
QVMenuRow::QVMenuRow(const QString& icon, const QString& title, std::optional<QString> shortcut,
                     bool isDisabled, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_shortcut(std::move(shortcut))
    , m_action(std::move(action)) {
    setText(title);
    setEnabled(!isDisabled);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab and the arrow keys of the menu that holds it reach the row; Return runs it.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isEnabled() && m_action)
            m_action();
    });
}

void QVMenuRow::setShortcut(std::optional<QString> shortcut) {
    m_shortcut = std::move(shortcut);
    updateGeometry();
    update();
}

void QVMenuRow::setDisabled(bool disabled) {
    setEnabled(!disabled);
    update();
}

QSize QVMenuRow::sizeHint() const {
    const QFontMetrics title(titleFont());
    // For example, a title 100 wide gives 12*2 + 18 + 8 + 100 = 150, and a shortcut 30 wide adds 8
    // + 30 + 12 = 50, for 200 in total.
    int width = paddingX * 2 + iconColumn + spacing + title.horizontalAdvance(text());
    if (m_shortcut)
        width += spacing + QFontMetrics(badgeFont()).horizontalAdvance(*m_shortcut) + 2 * badgePaddingX;
    // The height is the taller of the text line and the 13-point symbol, plus 8 above and 8 below.
    const int height = std::max(title.height(), symbolSize) + 2 * paddingY;
    return {width, height};
}

QSize QVMenuRow::minimumSizeHint() const {
    // The minimum keeps only the padding and the icon column, so the title can elide down to
    // nothing.
    return {paddingX * 2 + iconColumn, sizeHint().height()};
}

void QVMenuRow::enterEvent(QEnterEvent* event) {
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void QVMenuRow::leaveEvent(QEvent* event) {
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void QVMenuRow::keyPressEvent(QKeyEvent* event) {
    // ButtonKeys gets the first look at the key; any key it does not take goes on to
    // QAbstractButton's own handling.
    if (ButtonKeys::pressOnReturn(*this, event))
        return;
    QAbstractButton::keyPressEvent(event);
}

void QVMenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Focus draws the same fill as hover so keyboard navigation shows where it is; a disabled row
    // gets neither fill.
    if ((m_isHovered || hasFocus()) && isEnabled())
        Painting::roundedBox(painter, rect(), 6, Color::qvSurfaceRaised());

    const bool disabled = !isEnabled();
    const QRect content = rect().adjusted(paddingX, paddingY, -paddingX, -paddingY);
    const int midY = content.center().y();

    const QColor iconColor = disabled ? Color::qvTextTertiary() : Color::qvTextSecondary();
    const QPixmap image = SymbolIcons::pixmap(m_icon, symbolSize, iconColor, devicePixelRatioF());
    // The 13-point symbol is centred in the 18-point column, so it sits (18 - 13) / 2 = 2 in from
    // the content's left edge.
    painter.drawPixmap(QPoint(content.left() + (iconColumn - symbolSize) / 2, midY - symbolSize / 2), image);

    int right = content.right();
    if (m_shortcut) {
        const QFontMetrics badge(badgeFont());
        // QRect::right() is left + width - 1, so the +1 puts the badge's right edge exactly on
        // content.right(); right then moves left past the badge and the spacing.
        const QRect badgeRect(right - badge.horizontalAdvance(*m_shortcut) - 2 * badgePaddingX + 1,
                              midY - badge.height() / 2 - badgePaddingY,
                              badge.horizontalAdvance(*m_shortcut) + 2 * badgePaddingX,
                              badge.height() + 2 * badgePaddingY);
        Painting::roundedBox(painter, badgeRect, 4, Color::qvBadgeFill());
        painter.setFont(badgeFont());
        painter.setPen(Color::qvTextTertiary());
        painter.drawText(badgeRect, Qt::AlignCenter, *m_shortcut);
        right = badgeRect.left() - spacing;
    }

    painter.setFont(titleFont());
    painter.setPen(disabled ? Color::qvTextTertiary() : Color::qvTextPrimary());
    const int titleLeft = content.left() + iconColumn + spacing;
    // A width of right - titleLeft + 1 reaches column right inclusively; it is clamped to 0 when
    // the badge takes all the room.
    const QRect titleRect(titleLeft, content.top(), std::max(0, right - titleLeft + 1), content.height());
    const QString title = painter.fontMetrics().elidedText(text(), Qt::ElideRight, titleRect.width());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
}

} // namespace quorvel
