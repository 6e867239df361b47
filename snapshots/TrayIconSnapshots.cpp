// The tray icon on a light and a dark panel, each with the image picked for that panel's colour.
#include "SnapshotRegistry.h"

#include "ui/design/AppImages.h"

#include <QPainter>

using namespace quorvel;

namespace {

// Paints four panel colours from light to dark as equal horizontal strips, with the tray icon
// drawn at four sizes in each strip.
class PanelStrips : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor panels[] = {QColor(0xf2, 0xf2, 0xf2), QColor(0xd6, 0xd6, 0xd6), QColor(0x3c, 0x3c, 0x3c),
                                 QColor(0x1e, 0x1e, 0x1e)};
        // Integer division: at the 160-pixel snapshot height each strip is 40 pixels tall.
        const int strip = height() / int(std::size(panels));
        int y = 0;
        for (const QColor& panel : panels) {
            painter.fillRect(QRect(0, y, width(), strip), panel);
            const QIcon icon = AppImages::trayIcon(AppImages::trayShadeFor(panel));
            int x = 8;
            for (const int side : {16, 22, 24, 32}) {
                // Centred vertically in its strip and placed 12 pixels after the previous icon; at
                // strip height 40 the 16-pixel icon starts 12 pixels down.
                icon.paint(&painter, QRect(x, y + (strip - side) / 2, side, side));
                x += side + 12;
            }
            y += strip;
        }
    }
};

} // namespace

QUORVEL_SNAPSHOT("tray-icon-panels", QSize(140, 160)) {
    return std::make_unique<PanelStrips>();
}
