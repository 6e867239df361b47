#include "ui/shell/FloatingPanelController.h"

#include "ui/shell/FloatingPanel.h"
#include "ui/shell/GlowingRingView.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvel {

FloatingPanelController::FloatingPanelController(QObject* parent)
    : QObject(parent) {
    connect(&m_viewModel, &RecordingIndicatorViewModel::changed, this, [this] {
        if (m_hostingView)
            m_hostingView->setModel(m_viewModel.ring());
    });
}

FloatingPanelController::~FloatingPanelController() {
    delete m_panel.data();
}

void FloatingPanelController::show(RecordingState state, float audioLevel) {
    m_viewModel.setState(state);
    m_viewModel.setAudioLevel(audioLevel);
    if (m_hostingView)
        return;
    build();
}

void FloatingPanelController::build() {
    auto* panel = new FloatingPanel(RecordingIndicatorViewModel::panelSize);
    panel->ringView()->setModel(m_viewModel.ring());
    std::optional<QRect> screen;
    std::optional<QRect> available;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        screen = primary->geometry();
        available = primary->availableGeometry();
    }
    panel->move(RecordingIndicatorViewModel::panelOrigin(screen, available, panel->size()));
    panel->show();
    m_panel = panel;
    m_hostingView = panel->ringView();
    Q_EMIT panelChanged();
}

void FloatingPanelController::updateAudioLevel(float audioLevel) {
    if (!m_hostingView)
        return;
    m_viewModel.setAudioLevel(audioLevel);
}

void FloatingPanelController::hide() {
    if (!m_panel)
        return;
    FloatingPanel* panel = m_panel;
    panel->hide();
    m_panel = nullptr;
    m_hostingView = nullptr;
    panel->deleteLater();
    Q_EMIT panelChanged();
}

} // namespace quorvel
