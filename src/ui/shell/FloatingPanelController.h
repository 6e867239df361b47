#pragma once

#include "core/RecordingIndicator.h"
#include "ui/shell/FloatingPanel.h"
#include "ui/shell/GlowingRingView.h"
#include "ui/shell/RecordingIndicatorViewModel.h"

#include <QObject>
#include <QPointer>

namespace quorvel {

/// Shows, updates and hides the floating recording indicator for the dictation controller.
///
///     FloatingPanelController indicator;
///     indicator.show(RecordingState::recording, 0);   // builds the panel at the top centre
///     indicator.updateAudioLevel(level);
///     indicator.hide();                                // closes and forgets the panel
///
/// The first `show` after creation or a `hide` builds the panel and its ring and places it on the
/// primary screen; later calls only change what the ring shows. Nothing is held between
/// dictations. Main thread.
class FloatingPanelController : public QObject, public RecordingIndicator {
    Q_OBJECT

public:
    explicit FloatingPanelController(QObject* parent = nullptr);
    ~FloatingPanelController() override;

    void show(RecordingState state, float audioLevel) override;
    void updateAudioLevel(float audioLevel) override;
    void hide() override;
    bool isShown() const override { return !m_panel.isNull(); }

    /// The panel on screen and its ring; null while hidden.
    FloatingPanel* panel() const { return m_panel; }
    GlowingRingView* hostingView() const { return m_hostingView; }
    const RecordingIndicatorViewModel& viewModel() const { return m_viewModel; }

Q_SIGNALS:
    void panelChanged();

private:
    void build();

    RecordingIndicatorViewModel m_viewModel;
    QPointer<FloatingPanel> m_panel;
    QPointer<GlowingRingView> m_hostingView;
};

} // namespace quorvel
