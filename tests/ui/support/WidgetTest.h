#pragma once

#include <gtest/gtest.h>

class QWidget;

namespace quorvel::test {

/// Base fixture of offscreen widget tests (label `unit`): the test binary's one QApplication
/// (from TestMain) gets the design system once, so widgets are polished as in the program.
///
///     class ScratchpadViewTest : public WidgetTest {};
///     TEST_F(ScratchpadViewTest, ...) { ScratchpadView page(...); show(page); ... }
class WidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    /// Shows `widget` at `width` x `height` and lets layout and paint events run.
    static void show(QWidget& widget, int width = 900, int height = 700);
    /// Runs posted events (deferred deletes included) until none are left.
    static void settle();
};

} // namespace quorvel::test
