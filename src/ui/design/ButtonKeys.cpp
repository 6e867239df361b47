/*
 * Lets a focused button answer Return or Enter by clicking itself.
 */
#include "ui/design/ButtonKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace quorvel {

bool ButtonKeys::pressOnReturn(QAbstractButton& button, QKeyEvent* event) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad flag is ignored so keypad Enter counts, while Shift or Ctrl lets the key pass.
    if (!returnKey || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (button.isEnabled())
        button.click();
    event->accept();
    return true;
}

} // namespace quorvel
