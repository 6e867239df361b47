#pragma once

#include <QList>
#include <QString>

namespace quorvel {

/// The wizard's summary page without a display: the sentence naming the push-to-talk shortcut and
/// the four permission rows in the order the card lists them.
///
/// Plain value, any thread.
class ReadyPageModel {
public:
    enum class Permission { microphone, accessibility, inputMonitoring, speechRecognition };

    struct Row {
        Permission permission;
        QString name;
        bool granted = false;
        /// "checkmark.circle.fill" when granted, else "xmark.circle.fill".
        QString symbol() const;
        bool operator==(const Row&) const = default;
    };

    /// The grants as the permissions manager last saw them.
    struct Flags {
        bool microphone = false;
        bool accessibility = false;
        bool inputMonitoring = false;
        bool speechRecognition = false;
    };

    /// "Press <shortcut> to start dictating.\nYour text will appear wherever your cursor is."
    static QString sentence(const QString& shortcutName);
    /// Microphone, Accessibility, Input Monitoring, Speech Recognition.
    static QList<Row> rows(const Flags& flags);
};

} // namespace quorvel
