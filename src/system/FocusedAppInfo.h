#pragma once

#include <QString>

#include <optional>

namespace quorvel {

/// The application in front: the target of a dictation.
struct FocusedAppInfo {
    /// The desktop-entry id ("org.gnome.TextEditor"), else the lower-cased WM_CLASS class;
    /// nothing when neither is known.
    std::optional<QString> bundleID;
    /// The desktop entry's name, else the WM_CLASS class, else "Unknown".
    QString appName = QStringLiteral("Unknown");
    /// 0 when unknown.
    qint32 processID = 0;

    bool operator==(const FocusedAppInfo&) const = default;
};

} // namespace quorvel
