/*
 * Holds the indicator's state and audio level, and emits changed only when a setter gets a
 * different value. It also places the panel on the screen.
 */
#include "ui/shell/RecordingIndicatorViewModel.h"

namespace quorvel {

void RecordingIndicatorViewModel::setState(RecordingState state) {
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

void RecordingIndicatorViewModel::setAudioLevel(float level) {
    if (m_audioLevel == level)
        return;
    m_audioLevel = level;
    Q_EMIT changed();
}

QPoint RecordingIndicatorViewModel::panelOrigin(const std::optional<QRect>& screenGeometry,
                                                const std::optional<QRect>& availableGeometry, QSize size) {
    if (!screenGeometry || !availableGeometry)
        return {0, 0};
    // The panel is centred on the full screen width and placed 8 below the top of the usable area.
    // For example, a 1920-wide screen at x 0 with the 48-wide panel gives x 936. If either
    // rectangle is missing, the panel stays at (0, 0).
    const int x = screenGeometry->x() + (screenGeometry->width() - size.width()) / 2;
    const int y = availableGeometry->y() + topMargin;
    return {x, y};
}

} // namespace quorvel
