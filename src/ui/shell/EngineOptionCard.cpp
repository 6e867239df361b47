/*
 * A QAbstractButton that lays out an icon tile, a title with an optional badge, a wrapped
 * description and a selection mark, and paints its own card background. Its child widgets are made
 * transparent to the mouse, so the card itself receives every click. The tile reads the card's
 * selection each time it paints. setSelected recolours the symbols and schedules a repaint;
 * setOpacity drives a QGraphicsOpacityEffect that is switched on only below full opacity. Size
 * hints come from the layout, with height-for-width, so the description wraps onto as many lines
 * as the width needs.
 */
#include "ui/shell/EngineOptionCard.h"

#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvel {

namespace {
// The icon tile behind the symbol: its fill follows the card's selection.
class IconTile : public QWidget {
public:
    // The tile reads isSelected from the card on every paint. The card creates the tile as its own
    // child, so the tile never outlives the card.
    explicit IconTile(const EngineOptionCard* card)
        : m_card(card) {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A rounded box with radius 6, filled with the selected or the raised surface colour.
        Painting::roundedBox(painter, rect(), 6,
                             m_card->isSelected() ? Color::qvSurfaceSelected() : Color::qvSurfaceRaised());
    }

private:
    const EngineOptionCard* m_card;
};

// The badge beside the title: green text on a faint green capsule.
class Badge : public QLabel {
public:
    explicit Badge(const QString& text)
        : QLabel(text) {
        // PlainText stops the badge text from being read as rich text.
        setTextFormat(Qt::PlainText);
        setFont(Font::system(10, FontWeight::medium));
        setContentsMargins(6, 2, 6, 2);
        // The text colour is set through a style sheet, while the capsule behind it is drawn in
        // paintEvent.
        setStyleSheet(QStringLiteral("color: %1;").arg(Color::css(Color::qvSuccess())));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // A corner radius of half the height gives fully round ends at any height.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, Color::withOpacity(Color::qvSuccess(), 0.15));
        // The painter is ended first because QLabel::paintEvent opens its own painter on the same
        // widget, and Qt allows only one active painter per device.
        painter.end();
        QLabel::paintEvent(event);
    }
};
} // namespace

EngineOptionCard::EngineOptionCard(const QString& icon, const QString& title, const QString& description,
                                   const std::optional<QString>& badge, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The title is both the accessible name and the button text, so text() returns it.
    setAccessibleName(title);
    setAccessibleDescription(description);
    setText(title);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto* tile = new IconTile(this);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    // The symbol is created without a parent and is reparented to the tile when addWidget places
    // it.
    m_tileSymbol = new QVSymbol(icon, 14, Color::qvTextSecondary());
    tileLayout->addWidget(m_tileSymbol, 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    titleRow->addWidget(new QVLabel(title, FontToken::qvSubtitle, ColorToken::qvTextPrimary));
    // The badge widget exists only when a badge text is given, so a test finds "engineBadge" only
    // then.
    if (badge) {
        auto* badgeLabel = new Badge(*badge);
        badgeLabel->setObjectName(QStringLiteral("engineBadge"));
        titleRow->addWidget(badgeLabel);
    }
    titleRow->addStretch();
    texts->addLayout(titleRow);
    auto* descriptionLabel = new QVLabel(description, FontToken::qvCaption, ColorToken::qvTextSecondary);
    descriptionLabel->setWordWrap(true);
    texts->addWidget(descriptionLabel);
    row->addLayout(texts, 1);

    // The mark starts as the unselected circle; setSelected switches it to the filled check and
    // back.
    m_mark = new QVSymbol(QStringLiteral("circle"), 16, Color::qvTextTertiary());
    m_mark->setObjectName(QStringLiteral("selectionMark"));
    row->addWidget(m_mark, 0, Qt::AlignVCenter);

    // Clicks land on the card, not on its labels.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The effect starts disabled at opacity 1, so the card paints directly until setOpacity lowers
    // it.
    m_fade = new QGraphicsOpacityEffect(this);
    m_fade->setOpacity(1);
    m_fade->setEnabled(false);
    setGraphicsEffect(m_fade);
}

void EngineOptionCard::setSelected(bool selected) {
    // The old value is not compared: each call recolours and schedules a repaint, and nothing is
    // emitted here.
    m_selected = selected;
    m_tileSymbol->setColor(selected ? Color::qvTextPrimary() : Color::qvTextSecondary());
    m_mark->setSymbol(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    m_mark->setColor(selected ? Color::qvAccent() : Color::qvTextTertiary());
    update();
}

void EngineOptionCard::setOpacity(double opacity) {
    m_opacity = opacity;
    m_fade->setOpacity(opacity);
    // For example, 0.5 enables the effect, while 1 or more disables it, so a fully opaque card is
    // drawn without the effect.
    m_fade->setEnabled(opacity < 1);
}

QSize EngineOptionCard::sizeHint() const {
    // The layout is always present because the constructor installs it, so these hints never
    // dereference null.
    return layout()->sizeHint();
}

QSize EngineOptionCard::minimumSizeHint() const {
    return layout()->minimumSize();
}

int EngineOptionCard::heightForWidth(int width) const {
    // totalHeightForWidth includes the layout's 12-pixel margins, so the wrapped description gets
    // its full height.
    return layout()->totalHeightForWidth(width);
}

void EngineOptionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (m_selected) {
        QPainterPath path;
        // The path is inset by half a pixel so that the 1-pixel stroke falls on whole pixels.
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, Color::qvSurfaceRaised());
        painter.strokePath(path, QPen(Color::withOpacity(Color::qvAccent(), 0.3), 1));
    } else {
        // An unselected card uses the plain surface with its border, through the shared
        // rounded-box helper.
        Painting::roundedBox(painter, box, 8, Color::qvSurface(), Color::qvBorder());
    }
    // The focus ring is inset by 1.5 with radius 7 so it sits inside the outer border. It is drawn
    // only while the card is enabled.
    if (hasFocus() && isEnabled()) {
        QPainterPath focus;
        focus.addRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
        painter.strokePath(focus, QPen(Color::withOpacity(Color::qvAccent(), 0.6), 1));
    }
}

} // namespace quorvel
