/*
 * Supplies a check-box accessibility interface for QVToggle, registered once through a Qt factory
 * that matches on the class name. The name, value, checked state and toggle action all read from
 * or write to the toggle itself.
 */
#include "ui/design/QVToggleAccessible.h"

#include "ui/design/QVToggle.h"

#include <mutex>

namespace quorvel {

namespace {
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("quorvel::QVToggle") && object && object->isWidgetType())
        return new QVToggleAccessible(static_cast<QWidget*>(object));
    return nullptr;
}
} // namespace

QVToggleAccessible::QVToggleAccessible(QWidget* toggle)
    : QAccessibleWidget(toggle, QAccessible::CheckBox) {}

void QVToggleAccessible::install() {
    static std::once_flag once;
    // call_once makes the repeated install calls, one per toggle constructed, register the factory
    // only once.
    std::call_once(once, [] { QAccessible::installFactory(&factory); });
}

QVToggle* QVToggleAccessible::toggle() const {
    return static_cast<QVToggle*>(widget());
}

QString QVToggleAccessible::text(QAccessible::Text type) const {
    switch (type) {
    case QAccessible::Name:
        return toggle()->label();
    case QAccessible::Value:
        return toggle()->accessibleValue();
    default:
        return QAccessibleWidget::text(type);
    }
}

QAccessible::State QVToggleAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = toggle()->isOn();
    return state;
}

QStringList QVToggleAccessible::actionNames() const {
    return {toggleAction()};
}

void QVToggleAccessible::doAction(const QString& actionName) {
    // The action goes through setOn, so it animates, notifies and emits toggled just as a click
    // does.
    if (actionName == toggleAction())
        toggle()->setOn(!toggle()->isOn());
}

} // namespace quorvel
