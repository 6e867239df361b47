/*
 * Draws a hotkey as a row of separate rounded key caps. The constructor turns the configuration
 * into cap texts once through capTexts and sets the widget font. sizeHint and paintEvent both
 * measure each cap with capSize from that font, so the hinted size and the painted layout agree.
 * Because the font is set in the constructor, every later measurement sees the same metrics.
 */
#include "ui/shell/OnboardingKeyPill.h"

#include "system/ShortcutNames.h"
#include "ui/design/Color.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"

#include <QFontMetrics>
#include <QPainter>

namespace quorvel {

namespace {
// Layout in pixels: gaps between caps, padding around each cap's text, and the corner radius.
constexpr int capSpacing = 4;
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
constexpr double capRadius = 4;

QFont capFont() {
    return Font::system(12, FontWeight::medium);
}
} // namespace

OnboardingKeyPill::OnboardingKeyPill(const HotkeyConfiguration& configuration, QWidget* parent)
    : QWidget(parent)
    , m_caps(capTexts(configuration)) {
    setObjectName(QStringLiteral("onboardingKeyPill"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(capFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The caps are only painted, so the accessible name carries the whole shortcut as one readable
    // string.
    setAccessibleName(ShortcutNames::forPeople(configuration));
}

QStringList OnboardingKeyPill::capTexts(const HotkeyConfiguration& configuration) {
    QStringList caps;
    const std::uint64_t modifiers = configuration.modifiers;
    // The array fixes the order of the caps (Ctrl, Alt, Shift, Super) whatever the flag bits are.
    // optionFlag shows as "Alt" and commandFlag as "Super".
    const std::pair<std::uint64_t, const char*> order[] = {{HotkeyConfiguration::controlFlag, "Ctrl"},
                                                           {HotkeyConfiguration::optionFlag, "Alt"},
                                                           {HotkeyConfiguration::shiftFlag, "Shift"},
                                                           {HotkeyConfiguration::commandFlag, "Super"}};
    for (const auto& [flag, name] : order) {
        if (modifiers & flag)
            caps << QString::fromLatin1(name);
    }
    // A negative keyCode means modifiers alone. For example, Control and Shift with keyCode -1
    // give just "Ctrl" and "Shift".
    if (configuration.keyCode >= 0)
        caps << ShortcutNames::keyName(configuration.keyCode);
    return caps;
}

QSize OnboardingKeyPill::capSize(const QString& text) const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text) + 2 * horizontalPadding,
                 metrics.height() + 2 * verticalPadding);
}

QSize OnboardingKeyPill::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QString& cap : m_caps) {
        const QSize size = capSize(cap);
        width += size.width();
        height = std::max(height, size.height());
    }
    // n caps need n-1 gaps. For example, caps 40, 45 and 60 wide give 145 + 2×4 = 153. The guard
    // keeps an empty list at width 0 rather than -4.
    if (!m_caps.isEmpty())
        width += capSpacing * static_cast<int>(m_caps.size() - 1);
    return QSize(width, height);
}

void OnboardingKeyPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    int x = 0;
    for (const QString& cap : m_caps) {
        const QSize size = capSize(cap);
        // Each cap is centred vertically, so a widget taller than its hint still draws the caps in
        // the middle.
        const QRectF box(x, (height() - size.height()) / 2.0, size.width(), size.height());
        Painting::roundedBox(painter, box, capRadius, Color::qvSurfaceRaised());
        painter.setPen(Color::qvTextSecondary());
        painter.drawText(box, Qt::AlignCenter, cap);
        // x moves by the same width and gap that sizeHint adds up, so the last cap ends at the
        // hinted width.
        x += size.width() + capSpacing;
    }
}

} // namespace quorvel
