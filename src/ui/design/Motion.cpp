#include "ui/design/Motion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <functional>

namespace quorvel {

namespace {

const char* const transitionProperty = "qvMotionTransition";

// The running transition of one widget: its animations, the state it heads to, and what puts
// the widget in that state for good (at the end, or at once when the widget is hidden).
class Transition : public QParallelAnimationGroup {
public:
    Transition(QWidget* widget, bool visible, std::function<void()> done)
        : QParallelAnimationGroup(widget)
        , m_widget(widget)
        , m_visible(visible)
        , m_done(std::move(done)) {
        widget->setProperty(transitionProperty, QVariant::fromValue(static_cast<QObject*>(this)));
        widget->installEventFilter(this);
        connect(this, &QAbstractAnimation::finished, this, &Transition::finish);
    }

    bool heading() const { return m_visible; }

    void finish() {
        if (m_finished)
            return;
        m_finished = true;
        stop();
        if (m_widget) {
            m_widget->removeEventFilter(this);
            m_widget->setProperty(transitionProperty, QVariant());
        }
        if (m_done)
            m_done();
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Hide)
            finish();
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    bool m_visible;
    std::function<void()> m_done;
    bool m_finished = false;
};

Transition* transitionOf(const QWidget* widget) {
    return static_cast<Transition*>(qvariant_cast<QObject*>(widget->property(transitionProperty)));
}

bool onScreen(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    return parent ? parent->isVisible() : widget->isVisible();
}

QPropertyAnimation* animation(QObject* target, const char* property, const QVariant& from, const QVariant& to,
                              Motion::Duration duration) {
    auto* animation = new QPropertyAnimation(target, property);
    animation->setDuration(int(duration.count()));
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    return animation;
}

// A transition that fades `widget` in (towards shown) or out; at its end the effect comes off,
// then `done` runs. Not started: the caller may add animations of its own first.
Transition* fade(QWidget* widget, bool in, Motion::Duration duration,
                 std::function<void(QWidget&)> done = {}) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(in ? 0.0 : 1.0);
    widget->setGraphicsEffect(effect);
    const QPointer<QWidget> guard(widget);
    auto* transition = new Transition(widget, in, [guard, done = std::move(done)] {
        if (!guard)
            return;
        guard->setGraphicsEffect(nullptr);
        if (done)
            done(*guard);
    });
    transition->addAnimation(animation(effect, "opacity", in ? 0.0 : 1.0, in ? 1.0 : 0.0, duration));
    return transition;
}

int naturalHeight(const QWidget* widget) {
    if (widget->hasHeightForWidth() && widget->width() > 0)
        return widget->heightForWidth(widget->width());
    return widget->sizeHint().height();
}

} // namespace

void Motion::setVisible(QWidget* widget, bool visible, Duration duration, Edge edge) {
    if (Transition* running = transitionOf(widget)) {
        if (running->heading() == visible)
            return;
        running->finish();
    }
    if (!onScreen(widget) || duration.count() <= 0) {
        widget->setVisible(visible);
        return;
    }
    if (widget->isHidden() != visible)
        return;
    auto* transition = fade(widget, visible, duration, [visible, edge](QWidget& faded) {
        if (edge == fromTop)
            faded.setMaximumHeight(QWIDGETSIZE_MAX);
        if (!visible)
            faded.setVisible(false);
    });
    if (edge == fromTop) {
        const int height = naturalHeight(widget);
        const int from = visible ? 0 : widget->height();
        widget->setMaximumHeight(from);
        transition->addAnimation(animation(widget, "maximumHeight", from, visible ? height : 0, duration));
    }
    if (visible)
        widget->setVisible(true);
    transition->start();
}

void Motion::fadeIn(QWidget* widget, Duration duration) {
    if (widget->isHidden() || !onScreen(widget) || duration.count() <= 0)
        return;
    if (Transition* running = transitionOf(widget))
        running->finish();
    fade(widget, true, duration)->start();
}

bool Motion::isAnimating(const QWidget* widget) {
    return transitionOf(widget) != nullptr;
}

} // namespace quorvel
