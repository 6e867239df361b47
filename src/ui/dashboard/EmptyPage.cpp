/*
 * A blank widget that shows only the page role's background.
 */
#include "ui/dashboard/EmptyPage.h"

#include "ui/design/DesignSystem.h"

namespace quorvel {

EmptyPage::EmptyPage(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emptyPage"));
    // Needed for a QWidget subclass to paint its style-sheet background.
    setAttribute(Qt::WA_StyledBackground);
    DesignSystem::setRole(this, QVRole::page);
}

} // namespace quorvel
