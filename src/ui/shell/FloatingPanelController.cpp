/*
 * Creates, places, updates and tears down one FloatingPanel at a time. show passes the state and
 * audio level to the view model and builds the panel only when none is shown; the model's changed
 * signal then pushes the ring model to the hosting view. build picks the screen holding the centre
 * of the front window, reported by an optional callback, and otherwise the primary screen, and
 * takes the panel's origin from the view model. hide hides the panel, clears both pointers and
 * defers the deletion; build and hide each emit panelChanged.
 */
#include "ui/shell/FloatingPanelController.h"

#include "ui/shell/FloatingPanel.h"
#include "ui/shell/GlowingRingView.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvel {

namespace {

// The screen whose area holds `point`, given in device pixels. Qt keeps each screen's top-left
// corner in device pixels and scales only its size.
QScreen* screenAtDevicePoint(QPoint point) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        // For example, a screen at logical (1920, 0) sized 1280 x 720 with ratio 1.5 spans device
        // x from 1920 to 3839.
        const QRect device(logical.topLeft(), logical.size() * screen->devicePixelRatio());
        // The first screen that contains the point wins; a point on no screen gives nullptr.
        if (device.contains(point))
            return screen;
    }
    return nullptr;
}

} // namespace

FloatingPanelController::FloatingPanelController(QObject* parent)
    : QObject(parent) {
    connect(&m_viewModel, &RecordingIndicatorViewModel::changed, this, [this] {
        // The hosting view is null while no panel is shown, so changes before that only update the
        // model.
        if (m_hostingView)
            m_hostingView->setModel(m_viewModel.ring());
    });
}

FloatingPanelController::~FloatingPanelController() {
    // After hide, m_panel is null, so this deletes nothing and the pending deleteLater removes the
    // panel.
    delete m_panel.data();
}

void FloatingPanelController::show(RecordingState state, float audioLevel) {
    m_viewModel.setState(state);
    m_viewModel.setAudioLevel(audioLevel);
    // While a panel is shown, further calls to show only update the state and the level.
    if (m_hostingView)
        return;
    build();
}

void FloatingPanelController::build() {
    auto* panel = new FloatingPanel(RecordingIndicatorViewModel::panelSize);
    panel->ringView()->setModel(m_viewModel.ring());
    panel->setShaped(!m_compositing);
    QScreen* target = nullptr;
    if (m_frontWindowGeometry) {
        // An unset callback, or one that returns nothing, leaves the target null, and the primary
        // screen is used instead.
        if (const std::optional<QRect> front = m_frontWindowGeometry())
            target = screenAtDevicePoint(front->center());
    }
    if (!target)
        target = QGuiApplication::primaryScreen();
    std::optional<QRect> screen;
    std::optional<QRect> available;
    // primaryScreen can be null when there is no screen; panelOrigin then receives two empty
    // optionals.
    if (target) {
        screen = target->geometry();
        available = target->availableGeometry();
    }
    panel->move(RecordingIndicatorViewModel::panelOrigin(screen, available, panel->size()));
    panel->show();
    m_panel = panel;
    m_hostingView = panel->ringView();
    Q_EMIT panelChanged();
}

void FloatingPanelController::setFrontWindowGeometry(
    std::function<std::optional<QRect>()> frontWindowGeometry) {
    m_frontWindowGeometry = std::move(frontWindowGeometry);
}

void FloatingPanelController::setCompositing(bool compositing) {
    m_compositing = compositing;
    // The change reaches a shown panel at once; otherwise it applies at the next build.
    if (m_panel)
        m_panel->setShaped(!compositing);
}

void FloatingPanelController::updateAudioLevel(float audioLevel) {
    // Unlike show, levels that arrive while no panel is shown are dropped.
    if (!m_hostingView)
        return;
    m_viewModel.setAudioLevel(audioLevel);
}

void FloatingPanelController::hide() {
    if (!m_panel)
        return;
    FloatingPanel* panel = m_panel;
    // The window is hidden before deleteLater, so it disappears at once and not at the later
    // deletion.
    panel->hide();
    m_panel = nullptr;
    m_hostingView = nullptr;
    panel->deleteLater();
    Q_EMIT panelChanged();
}

} // namespace quorvel
