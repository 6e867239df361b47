/*
 * Builds the ready page's content as plain values. symbol picks the icon name from a row's grant,
 * sentence wraps the given shortcut name in fixed text, and rows copies the four flags into rows
 * in a fixed order.
 */
#include "ui/shell/ReadyPageModel.h"

namespace quorvel {

QString ReadyPageModel::Row::symbol() const {
    return granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
}

QString ReadyPageModel::sentence(const QString& shortcutName) {
    return QStringLiteral("Press ") + shortcutName +
           QStringLiteral(" to start dictating.\nYour text will appear wherever your cursor is.");
}

// The list order is the order the card shows, and each row's grant comes straight from its flag.
QList<ReadyPageModel::Row> ReadyPageModel::rows(const Flags& flags) {
    return {
        {Permission::microphone, QStringLiteral("Microphone"), flags.microphone},
        {Permission::accessibility, QStringLiteral("Accessibility"), flags.accessibility},
        {Permission::inputMonitoring, QStringLiteral("Input Monitoring"), flags.inputMonitoring},
        {Permission::speechRecognition, QStringLiteral("Speech Recognition"), flags.speechRecognition},
    };
}

} // namespace quorvel
