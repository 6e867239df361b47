/*
 * Turns font tokens into QFonts. Each token accessor is generated by the macro and builds its font
 * once, from DesignTokens::font through Font::system, into a function-local static, so every
 * caller gets a reference to the same object. of() dispatches a token to its accessor. The family
 * is also resolved only once, so later changes to the font database do not reach these fonts.
 */
#include "ui/design/Font.h"

#include <QFontDatabase>
#include <QStringList>

namespace quorvel {

namespace {
// semibold maps to QFont::DemiBold. Any other value falls back to Normal.
QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::regular:
        return QFont::Normal;
    case FontWeight::medium:
        return QFont::Medium;
    case FontWeight::semibold:
        return QFont::DemiBold;
    case FontWeight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

QFont make(FontToken token) {
    const FontDefinition definition = DesignTokens::font(token);
    return Font::system(definition.pixelSize, definition.weight);
}
} // namespace

QString Font::family() {
    // Computed on the first call and kept for the rest of the program.
    static const QString name = [] {
        const QString inter = QStringLiteral("Inter");
        if (QFontDatabase::families().contains(inter))
            return inter;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return name;
}

QFont Font::system(int pixelSize, FontWeight weight) {
    QFont font(family());
    font.setPixelSize(pixelSize);
    font.setWeight(qtWeight(weight));
    // If the family cannot be matched, the hint lets Qt fall back to a sans-serif face.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// For example, QV_FONT_TOKEN(qvPageTitle) defines Font::qvPageTitle(), whose static is built by
// make() as Font::system(28, bold).
#define QV_FONT_TOKEN(name)                                                                                  \
    const QFont& Font::name() {                                                                              \
        static const QFont font = make(FontToken::name);                                                     \
        return font;                                                                                         \
    }

QV_FONT_TOKEN(qvPageTitle)
QV_FONT_TOKEN(qvHeadline)
QV_FONT_TOKEN(qvSectionTitle)
QV_FONT_TOKEN(qvBody)
QV_FONT_TOKEN(qvBodyMedium)
QV_FONT_TOKEN(qvSubtitle)
QV_FONT_TOKEN(qvCaption)
QV_FONT_TOKEN(qvLabel)
#undef QV_FONT_TOKEN

const QFont& Font::of(FontToken token) {
    switch (token) {
    case FontToken::qvPageTitle:
        return qvPageTitle();
    case FontToken::qvHeadline:
        return qvHeadline();
    case FontToken::qvSectionTitle:
        return qvSectionTitle();
    case FontToken::qvBody:
        return qvBody();
    case FontToken::qvBodyMedium:
        return qvBodyMedium();
    case FontToken::qvSubtitle:
        return qvSubtitle();
    case FontToken::qvCaption:
        return qvCaption();
    case FontToken::qvLabel:
        return qvLabel();
    }
    // qvBody, only for a value outside FontToken.
    return qvBody();
}

} // namespace quorvel
