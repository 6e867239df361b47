/*
 * Sets up the application's dark look in one pass: the Fusion style, a palette built from the
 * colour tokens, a default font from Font::system(13), and a style sheet whose rules select
 * widgets by their qvRole property. apply() runs once per application, guarded by a property on
 * the application object. setRole and setTextColor set qvRole on a widget and re-polish it, so the
 * sheet's rules for that role take effect.
 */
#include "ui/design/DesignSystem.h"

#include "ui/design/Color.h"
#include "ui/design/Font.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace quorvel {

namespace {

QPalette darkPalette() {
    // Translucent tokens are composed over the background for roles that need an opaque colour.
    const auto over = [](const QColor& top, const QColor& below) {
        // A source-over blend to an opaque result: a token at alpha 0.5 over black lands halfway
        // between the token's colour and black.
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                                float(top.greenF() * a + below.greenF() * (1 - a)),
                                float(top.blueF() * a + below.blueF() * (1 - a)));
    };
    const QColor background = Color::qvBackground();
    const QColor primary = over(Color::qvTextPrimary(), background);
    // Both colours are flattened once here and reused for several roles, including the disabled
    // text below.
    const QColor tertiary = over(Color::qvTextTertiary(), background);

    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, primary);
    palette.setColor(QPalette::Base, Color::qvSurface());
    palette.setColor(QPalette::AlternateBase, Color::qvSurfaceRaised());
    palette.setColor(QPalette::Text, primary);
    palette.setColor(QPalette::Button, Color::qvSurfaceRaised());
    palette.setColor(QPalette::ButtonText, primary);
    palette.setColor(QPalette::BrightText, Color::qvAccent());
    palette.setColor(QPalette::ToolTipBase, Color::qvSurfaceRaised());
    palette.setColor(QPalette::ToolTipText, primary);
    palette.setColor(QPalette::PlaceholderText, tertiary);
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x4f, 0x7a));
    palette.setColor(QPalette::HighlightedText, Color::qvAccent());
    palette.setColor(QPalette::Link, Color::systemBlue());
    palette.setColor(QPalette::Light, Color::qvSurfaceSelected());
    palette.setColor(QPalette::Midlight, Color::qvSurfaceRaised());
    palette.setColor(QPalette::Mid, Color::qvSurface());
    palette.setColor(QPalette::Dark, background);
    palette.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group sets every group, so this loop overrides only the Disabled group
    // for the three text roles, and disabled text dims to tertiary.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, tertiary);
    return palette;
}

} // namespace

QString DesignSystem::styleSheet() {
    QString sheet;
    // Text colour by token name: labels, buttons and fields alike.
    for (const ColorToken token : allColorTokens) {
        // A rule for a token matches widgets whose qvRole equals DesignTokens::name(token), the
        // same string setTextColor writes.
        sheet += QStringLiteral("*[qvRole=\"%1\"] { color: %2; }\n")
                     .arg(DesignTokens::name(token), Color::css(Color::of(token)));
    }
    const QString background = Color::css(Color::qvBackground());
    const QString surfaceRaised = Color::css(Color::qvSurfaceRaised());
    const QString surfaceSelected = Color::css(Color::qvSurfaceSelected());
    const QString border = Color::css(Color::qvBorder());
    const QString primary = Color::css(Color::qvTextPrimary());
    const QString secondary = Color::css(Color::qvTextSecondary());
    const QString tertiary = Color::css(Color::qvTextTertiary());
    const QString accent = Color::css(Color::qvAccent());
    // The multi-argument arg fills %1 to %8 in one pass: %1 background, %2 raised surface, %3
    // selected surface, %4 border, %5 secondary, %6 tertiary, %7 accent and %8 primary text. The
    // primary button, for example, is accent-filled with background-coloured text.
    sheet +=
        QStringLiteral(
            "*[qvRole=\"page\"] { background-color: %1; }\n"
            "*[qvRole=\"clear\"] { background: transparent; }\n"
            "QPushButton[qvRole=\"primaryButton\"] { background-color: %7; color: %1; border: none;"
            " border-radius: 6px; padding: 4px 12px; }\n"
            "QPushButton[qvRole=\"primaryButton\"]:hover { background-color: rgba(255, 255, 255, 220); }\n"
            "QPushButton[qvRole=\"primaryButton\"]:pressed { background-color: rgba(255, 255, 255, 190); }\n"
            "QPushButton[qvRole=\"primaryButton\"]:disabled { background-color: %3; color: %6; }\n"
            "QPushButton[qvRole=\"borderedButton\"] { background-color: %2; color: %5; border: 1px solid %4;"
            " border-radius: 5px; padding: 3px 8px; }\n"
            "QPushButton[qvRole=\"borderedButton\"]:hover { background-color: %3; }\n"
            "QPushButton[qvRole=\"borderedButton\"]:disabled { color: %6; background-color: transparent; }\n"
            "QPushButton[qvRole=\"plainButton\"], QToolButton[qvRole=\"plainButton\"] {"
            " background: transparent; border: none; padding: 0px; }\n"
            "QToolButton[qvRole=\"chipButton\"] { background-color: %2; border: none; border-radius: 4px; }\n"
            "QPlainTextEdit[qvRole=\"editor\"], QTextEdit[qvRole=\"editor\"] { background: transparent;"
            " border: none; color: %8; }\n"
            "QLineEdit[qvRole=\"plainField\"] { background: transparent; border: none; color: %8; }\n"
            "QScrollArea { background: transparent; border: none; }\n"
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }\n"
            "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 50); border-radius: 3px;"
            " min-height: 28px; margin: 2px; }\n"
            "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 90); }\n"
            "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }\n"
            "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 50); border-radius: 3px;"
            " min-width: 28px; margin: 2px; }\n"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n"
            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n"
            "QMenu { background-color: %2; color: %8; border: 1px solid %4; padding: 4px; }\n"
            "QMenu::item { padding: 4px 16px; border-radius: 4px; }\n"
            "QMenu::item:selected { background-color: %3; }\n"
            "QToolTip { background-color: %2; color: %8; border: 1px solid %4; }\n")
            .arg(background, surfaceRaised, surfaceSelected, border, secondary, tertiary, accent, primary);
    return sheet;
}

void DesignSystem::apply(QApplication& app) {
    // Later calls return at once, so the style, palette and sheet are not set again and widgets
    // are not re-polished.
    if (app.property("qvDesignApplied").toBool())
        return;
    app.setProperty("qvDesignApplied", true);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(darkPalette());
    app.setFont(Font::system(13));
    // The sheet is set last, and a widget matched by a qvRole rule takes that rule's colours from
    // the sheet rather than from the palette.
    app.setStyleSheet(styleSheet());
}

void DesignSystem::apply() {
    // Without a QApplication instance, such as under a QGuiApplication or a QCoreApplication, the
    // cast yields null and nothing is applied.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        apply(*app);
}

void DesignSystem::setRole(QWidget* widget, const QString& role) {
    // Setting the role a widget already has returns early and costs no re-polish.
    if (widget->property("qvRole").toString() == role)
        return;
    widget->setProperty("qvRole", role);
    // A changed dynamic property does not by itself re-evaluate style-sheet selectors; unpolishing
    // and then polishing makes the style match the new qvRole.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void DesignSystem::setTextColor(QWidget* widget, ColorToken token) {
    // A widget holds one qvRole, so setting a text colour replaces any other role on it, such as
    // primaryButton or page.
    setRole(widget, DesignTokens::name(token));
}

} // namespace quorvel
