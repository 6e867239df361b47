// The Style page on its first category and on Email, with a formality and instructions set.
#include "SnapshotContext.h"
#include "SnapshotRegistry.h"

#include "models/ModelContainer.h"
#include "ui/dashboard/StyleView.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QSlider>

using namespace quorvel;

QUORVEL_SNAPSHOT("style-personal-messages", QSize(760, 840)) {
    // Left as constructed, so the page shows whichever category tab it opens on.
    return std::make_unique<StyleView>(context.store().writingStyles());
}

QUORVEL_SNAPSHOT("style-email", QSize(760, 840)) {
    auto page = std::make_unique<StyleView>(context.store().writingStyles());
    // The tab is clicked first, so the formality and instructions below are set while Email is
    // showing. Each object name must match a child of StyleView, because findChild returns null
    // otherwise.
    page->findChild<QAbstractButton*>(QStringLiteral("styleTab.email"))->click();
    page->findChild<QSlider*>(QStringLiteral("formalitySlider"))->setValue(4);
    page->findChild<QPlainTextEdit*>(QStringLiteral("instructionsEditor"))
        ->setPlainText(QStringLiteral("Open with a short greeting and sign off with my first name. "
                                      "Keep paragraphs short."));
    return page;
}
