/*
 * Draws the home page's personalisation card and forwards its button's click as startNowClicked.
 * The constructor lays out a headline, a description and a button in a padded column. paintEvent
 * paints the gradient background behind them on every repaint.
 */
#include "ui/dashboard/StyleCard.h"

#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVLabel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel {

StyleCard::StyleCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("styleCard"));
    setMinimumHeight(140);
    // As tall as its content (at least 140), never stretched by an empty page below it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    // The stretch comes first, so any height beyond the content goes to the top and the text and
    // button sit at the card's bottom edge.
    column->addStretch();

    // Our own fixed text, so rich text is safe here: it only sets "you" in italics.
    auto* title = new QLabel(QStringLiteral("Make Quorvel sound like <i>you</i>"));
    title->setTextFormat(Qt::RichText);
    title->setFont(Font::qvHeadline());
    DesignSystem::setTextColor(title, ColorToken::qvTextPrimary);
    column->addWidget(title);

    auto* text =
        new QVLabel(QStringLiteral("Quorvel adapts to how you write in different apps. Personalize your "
                                   "style for messages, work chats, emails, and more."),
                    FontToken::qvCaption, ColorToken::qvTextSecondary);
    // Word wrap lets the description follow the card's width instead of widening it.
    text->setWordWrap(true);
    column->addWidget(text);

    auto* start = new QVButton(QVButton::Kind::primary, QStringLiteral("Start now"));
    start->setObjectName(QStringLiteral("startNowButton"));
    connect(start, &QPushButton::clicked, this, &StyleCard::startNowClicked);
    // Left alignment keeps the button at its own size rather than the column's width.
    column->addWidget(start, 0, Qt::AlignLeft);
}

void StyleCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = rect();
    // The gradient runs along the diagonal, from the raised colour at the top left to qvSurface at
    // the bottom right.
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, Color::qvSurfaceRaised());
    gradient.setColorAt(1, Color::qvSurface());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(box, 12, 12);
    // The outline is drawn after the fill, with the same box and radius, so it lies on top of the
    // gradient.
    Painting::roundedBox(painter, box, 12, QColor(), Color::qvBorder());
}

} // namespace quorvel
