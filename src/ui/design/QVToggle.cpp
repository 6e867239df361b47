/*
 * Combines a wrapping label, a reserved strip for the switch and a ToggleModel that holds the
 * value. setOn updates the model, springs m_position toward 0 or 1 through m_slide, reports the
 * checked-state change to accessibility and emits toggled. Clicks on the switch and the Space,
 * Return and Enter keys all go through flip. paintEvent hands m_position to CinematicToggleStyle
 * and adds a focus ring while focused.
 */
#include "ui/design/QVToggle.h"

#include "ui/design/CinematicToggleStyle.h"
#include "ui/design/Font.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVToggleAccessible.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quorvel {

namespace {
// The switch area is the track plus the glow radius on each side, so the glow is never clipped.
constexpr int switchWidth = ToggleModel::trackWidth + 2 * CinematicToggleStyle::glowRadius;
constexpr int switchHeight = ToggleModel::trackHeight + 2 * CinematicToggleStyle::glowRadius;
} // namespace

QVToggle::QVToggle(const QString& label, bool isOn, QWidget* parent)
    : QWidget(parent)
    , m_model(isOn)
    , m_label(new QVLabel(label, Font::system(13), ColorToken::qvTextPrimary, this))
    , m_position(isOn ? 1.0 : 0.0) {
    // Registers the accessibility factory before anything asks Qt for this widget's interface;
    // repeated calls do nothing.
    QVToggleAccessible::install();
    m_label->setObjectName(QStringLiteral("toggleLabel"));
    m_label->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label, 1);
    // This spacing reserves the switch strip at the trailing end, while the label takes all of the
    // stretch.
    row->addSpacing(switchWidth);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The glow needs its room above and below the track, also beside a one-line label.
    setMinimumHeight(switchHeight);
    setAccessibleName(label);

    m_slide.setDuration(ToggleModel::springDurationMs);
    QEasingCurve spring;
    spring.setCustomType(&ToggleModel::springProgress);
    m_slide.setEasingCurve(spring);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toDouble();
        update();
    });
}

QString QVToggle::label() const {
    return m_label->text();
}

void QVToggle::setLabel(const QString& label) {
    m_label->setText(label);
    setAccessibleName(label);
}

void QVToggle::setOn(bool on) {
    // A false return from the model means the value did not change, so no animation, accessibility
    // event or signal follows.
    if (!m_model.setOn(on))
        return;
    slideTo(on);
    QAccessibleStateChangeEvent event(this, [] {
        QAccessible::State changed;
        changed.checked = true;
        return changed;
    }());
    QAccessible::updateAccessibility(&event);
    Q_EMIT toggled(on);
}

void QVToggle::flip() {
    setOn(!isOn());
}

void QVToggle::slideTo(bool on) {
    m_slide.stop();
    // The spring's value may pass the target; it always starts where the knob is now.
    m_slide.setStartValue(m_position);
    m_slide.setEndValue(on ? 1.0 : 0.0);
    m_slide.start();
}

QRectF QVToggle::trackRect() const {
    // The track sits glowRadius in from the right edge and is centred vertically, matching the
    // strip reserved in the layout.
    const double left = width() - CinematicToggleStyle::glowRadius - ToggleModel::trackWidth;
    const double top = (height() - ToggleModel::trackHeight) / 2.0;
    return {left, top, double(ToggleModel::trackWidth), double(ToggleModel::trackHeight)};
}

QSize QVToggle::sizeHint() const {
    const QSize label = m_label->sizeHint();
    // The 8 is the gap between the label and the switch in the hint.
    return {label.width() + 8 + switchWidth, std::max(label.height(), switchHeight)};
}

QSize QVToggle::minimumSizeHint() const {
    return {switchWidth, switchHeight};
}

void QVToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    CinematicToggleStyle::paint(painter, trackRect(), m_position);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = trackRect().adjusted(-2, -2, 2, 2);
        // A corner radius of half the height gives a pill-shaped ring 2 pixels outside the track.
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

void QVToggle::mousePressEvent(QMouseEvent* event) {
    // Only the switch takes clicks; the padded track area is the target.
    m_pressedOnSwitch =
        event->button() == Qt::LeftButton && trackRect().adjusted(-4, -4, 4, 4).contains(event->position());
    // Ignoring a press that misses the switch lets it pass on to the parent widget.
    event->setAccepted(m_pressedOnSwitch);
}

void QVToggle::mouseReleaseEvent(QMouseEvent* event) {
    const bool onSwitch = trackRect().adjusted(-4, -4, 4, 4).contains(event->position());
    // A flip needs both the press and the release inside the padded track, so dragging off the
    // switch before releasing cancels it.
    if (m_pressedOnSwitch && onSwitch && event->button() == Qt::LeftButton)
        flip();
    m_pressedOnSwitch = false;
}

void QVToggle::keyPressEvent(QKeyEvent* event) {
    // Space, Return and Enter are consumed here; every other key goes to QWidget's handling.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        flip();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QVToggle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

} // namespace quorvel
