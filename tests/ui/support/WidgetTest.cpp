/*
 * Gives widget tests a shared setup that applies the design system once per suite, then resizes,
 * shows and flushes pending events before tests inspect widgets.
 */
#include "ui/support/WidgetTest.h"

#include "ui/design/DesignSystem.h"

#include <QApplication>
#include <QWidget>

namespace quorvel::test {

void WidgetTest::SetUpTestSuite() {
    DesignSystem::apply();
}

void WidgetTest::show(QWidget& widget, int width, int height) {
    widget.resize(width, height);
    widget.show();
    settle();
}

void WidgetTest::settle() {
    // Runs three fixed rounds, because handling one batch can post more events; anything posted
    // after the third round stays queued.
    for (int round = 0; round < 3; ++round) {
        // Plain processEvents does not run deleteLater deletions here, so they are dispatched
        // explicitly first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace quorvel::test
