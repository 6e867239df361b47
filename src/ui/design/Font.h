#pragma once

#include "ui/design/DesignTokens.h"

#include <QFont>

namespace quorvel {

/// The font tokens as QFonts: Inter when installed, else the desktop's sans, sized in pixels (the
/// documents' points are logical pixels). Each is created once, on first use, and shared.
///
///     title->setFont(Font::qvPageTitle());
///     caption->setFont(Font::system(11, FontWeight::medium));
///
/// Set fonts in code, not in a style sheet: a font rule in a sheet reaches every child widget.
/// The `system*` fonts stand in for the platform text styles that some pages name instead of a
/// token (body 13, subheadline 11, caption 10, second caption 10, title-2 17). Main thread.
class Font {
public:
    static const QFont& of(FontToken token);

    static const QFont& qvPageTitle();
    static const QFont& qvHeadline();
    static const QFont& qvSectionTitle();
    static const QFont& qvBody();
    static const QFont& qvBodyMedium();
    static const QFont& qvSubtitle();
    static const QFont& qvCaption();
    static const QFont& qvLabel();

    /// The interface font at `pixelSize` and `weight`.
    static QFont system(int pixelSize, FontWeight weight = FontWeight::regular);
    static QFont systemBody() { return system(13); }
    static QFont systemSubheadline() { return system(11); }
    static QFont systemCaption() { return system(10); }
    static QFont systemCaption2() { return system(10); }
    static QFont systemTitle2() { return system(17); }

    /// "Inter" when the font database has it, else the default sans family.
    static QString family();
};

} // namespace quorvel
