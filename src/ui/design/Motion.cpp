#include "ui/design/Motion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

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

    /// Puts the widget in the state it heads to and ends.
    void finish() {
        if (end())
            m_done();
    }

    /// Ends where it stands, leaving the widget as it is now (its opacity effect and height too),
    /// for a transition that takes over from here.
    void abandon() { end(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Hide)
            finish();
        return false;
    }

private:
    // True when this call ended it and `m_done` is there to run.
    bool end() {
        if (m_finished)
            return false;
        m_finished = true;
        stop();
        if (m_widget) {
            m_widget->removeEventFilter(this);
            m_widget->setProperty(transitionProperty, QVariant());
        }
        deleteLater();
        return bool(m_done);
    }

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

// A transition that fades `widget` in (towards shown) or out, from `from` (an opacity); at its end
// the effect comes off, then `done` runs. Not started: the caller may add animations of its own.
Transition* fade(QWidget* widget, bool in, double from, Motion::Duration duration,
                 std::function<void(QWidget&)> done = {}) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect);
    const QPointer<QWidget> guard(widget);
    auto* transition = new Transition(widget, in, [guard, done = std::move(done)] {
        if (!guard)
            return;
        guard->setGraphicsEffect(nullptr);
        if (done)
            done(*guard);
    });
    transition->addAnimation(animation(effect, "opacity", from, in ? 1.0 : 0.0, duration));
    return transition;
}

int naturalHeight(const QWidget* widget) {
    if (widget->hasHeightForWidth() && widget->width() > 0)
        return widget->heightForWidth(widget->width());
    return widget->sizeHint().height();
}

} // namespace

void Motion::setVisible(QWidget* widget, bool visible, Duration duration, Edge edge) {
    const bool animates = onScreen(widget) && duration.count() > 0;
    // A transition reversed half-way goes back from where it stands, in the part of the time that
    // distance takes, rather than jumping to its end and starting over.
    std::optional<double> reversedFrom;
    if (Transition* running = transitionOf(widget)) {
        if (running->heading() == visible)
            return;
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        if (animates && effect) {
            reversedFrom = effect->opacity();
            running->abandon();
        } else {
            running->finish();
        }
    }
    if (!animates) {
        widget->setVisible(visible);
        return;
    }
    if (!reversedFrom && widget->isHidden() != visible)
        return;
    const double from = reversedFrom.value_or(visible ? 0.0 : 1.0);
    const Duration part(
        std::max<qint64>(1, qint64(double(duration.count()) * std::abs((visible ? 1.0 : 0.0) - from))));
    auto* transition = fade(widget, visible, from, part, [visible, edge](QWidget& faded) {
        if (edge == fromTop)
            faded.setMaximumHeight(QWIDGETSIZE_MAX);
        if (!visible)
            faded.setVisible(false);
    });
    if (edge == fromTop) {
        const int height = naturalHeight(widget);
        const int standing = std::min(widget->maximumHeight(), widget->height());
        const int start = reversedFrom ? standing : (visible ? 0 : widget->height());
        widget->setMaximumHeight(start);
        transition->addAnimation(animation(widget, "maximumHeight", start, visible ? height : 0, part));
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
    fade(widget, true, 0.0, duration)->start();
}

bool Motion::isAnimating(const QWidget* widget) {
    return transitionOf(widget) != nullptr;
}

} // namespace quorvel
