/*
 * A rounded text box around a QLineEdit, optionally a secure one with an eye button that switches
 * between hidden and plain echo. The frame watches its edit's focus through an event filter and
 * runs m_focus, a 0-to-1 animation. paintEvent reads m_focus to blend the border from the hairline
 * to the accent line, and every value change repaints. A field that is hidden, or that changes
 * focus while invisible, jumps straight to the animation's end state.
 */
#include "ui/shell/QVAuthField.h"

#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"
#include "ui/design/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace quorvel {

QVAuthField::QVAuthField(const QString& placeholder, bool isSecure, QWidget* parent)
    : QFrame(parent)
    , m_isSecure(isSecure)
    , m_edit(new QLineEdit(this)) {
    // Start and end are both 0 and the time is set to the end, so the field opens unfocused with
    // no animation running.
    m_focus.setDuration(focusMotionMs);
    m_focus.setEasingCurve(QEasingCurve::InOutQuad);
    m_focus.setStartValue(0.0);
    m_focus.setEndValue(0.0);
    m_focus.setCurrentTime(m_focus.duration());
    // qOverload picks the no-argument update(), so every animation step repaints the whole frame.
    connect(&m_focus, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(0);

    DesignSystem::setRole(m_edit, QVRole::plainField);
    m_edit->setFont(Font::qvBody());
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(placeholder);
    m_edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::PlaceholderText, Color::withOpacity(Qt::white, 0.5));
    palette.setColor(QPalette::Highlight, Color::qvAccent());
    palette.setColor(QPalette::HighlightedText, Color::qvBackground());
    m_edit->setPalette(palette);
    // The filter lets this frame see the edit's FocusIn and FocusOut events, which drive the
    // border.
    m_edit->installEventFilter(this);
    // As high as the eye button, so plain and secure boxes line up.
    m_edit->setMinimumHeight(24);
    row->addWidget(m_edit, 1);
    connect(m_edit, &QLineEdit::textEdited, this, &QVAuthField::textEdited);

    if (m_isSecure) {
        m_reveal = new QToolButton(this);
        DesignSystem::setRole(m_reveal, QVRole::plainButton);
        m_reveal->setFixedSize(24, 24);
        m_reveal->setIconSize(QSize(13, 13));
        m_reveal->setCursor(Qt::PointingHandCursor);
        // Clicking the eye button does not take the focus from the edit, so the focused border
        // stays on.
        m_reveal->setFocusPolicy(Qt::NoFocus);
        row->addWidget(m_reveal);
        connect(m_reveal, &QToolButton::clicked, this, [this]() { setRevealed(!m_isRevealed); });
    }
    // Returns at once for a plain field. A secure field starts in password mode with the "eye"
    // symbol.
    refreshReveal();
}

QString QVAuthField::text() const {
    return m_edit->text();
}

void QVAuthField::setText(const QString& text) {
    // An unchanged value is not set again, so the edit keeps its cursor position and the undo
    // history that setText would reset.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void QVAuthField::clear() {
    m_edit->clear();
}

void QVAuthField::setRevealed(bool revealed) {
    // Does nothing for a plain field, or when the state already matches.
    if (!m_isSecure || m_isRevealed == revealed)
        return;
    m_isRevealed = revealed;
    refreshReveal();
}

void QVAuthField::refreshReveal() {
    if (!m_isSecure)
        return;
    m_edit->setEchoMode(m_isRevealed ? QLineEdit::Normal : QLineEdit::Password);
    const QString symbol = m_isRevealed ? QStringLiteral("eye.slash") : QStringLiteral("eye");
    m_reveal->setProperty("symbol", symbol);
    m_reveal->setIcon(SymbolIcons::icon(symbol, Color::qvTextSecondary()));
    m_reveal->setAccessibleName(m_isRevealed ? QStringLiteral("Hide password")
                                             : QStringLiteral("Show password"));
}

void QVAuthField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = rect();
    const double focus = m_focus.currentValue().toDouble();
    // At rest the box and its hairline border are drawn in a single call.
    if (focus <= 0) {
        Painting::roundedBox(painter, box, cornerRadius, Color::qvBackground(), Color::qvBorder());
        return;
    }
    Painting::roundedBox(painter, box, cornerRadius, Color::qvBackground());
    // The border eases from the hairline to the brighter point-wide focus line, inside the edge.
    const double width = 0.5 + 0.5 * focus;
    const QColor color = Color::mix(Color::qvBorder(), Color::withOpacity(Color::qvAccent(), 0.5), focus);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    // The stroke is inset by half the pen width so it stays inside the widget, and the corner
    // radius shrinks by the same amount to follow the curve.
    const double inset = width / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                            cornerRadius - inset);
}

void QVAuthField::hideEvent(QHideEvent* event) {
    // Nothing moves behind a hidden page: the border takes its end state.
    if (m_focus.state() == QAbstractAnimation::Running)
        m_focus.setCurrentTime(m_focus.duration());
    QFrame::hideEvent(event);
}

bool QVAuthField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The animation restarts from its current value. A field that loses focus at 0.4 therefore
        // eases from 0.4 back to 0 instead of jumping.
        const double target = event->type() == QEvent::FocusIn ? 1.0 : 0.0;
        const double now = m_focus.currentValue().toDouble();
        m_focus.stop();
        m_focus.setStartValue(now);
        m_focus.setEndValue(target);
        if (isVisible())
            m_focus.start();
        else
            m_focus.setCurrentTime(m_focus.duration());
        update();
    }
    // The base result is returned unchanged, so the edit still receives its focus events.
    return QFrame::eventFilter(watched, event);
}

} // namespace quorvel
