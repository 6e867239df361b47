#pragma once

#include "core/RecordingIndicator.h"
#include "ui/shell/FloatingPanel.h"
#include "ui/shell/GlowingRingView.h"
#include "ui/shell/RecordingIndicatorViewModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

namespace quorvel {

/// Shows, updates and hides the floating recording indicator for the dictation controller.
///
///     FloatingPanelController indicator;
///     indicator.show(RecordingState::recording, 0);   // builds the panel at the top centre
///     indicator.updateAudioLevel(level);
///     indicator.hide();                                // closes and forgets the panel
///
/// The first `show` after creation or a `hide` builds the panel and its ring and places it on the
/// screen holding the centre of the window in front (where the user dictates), else on the
/// primary screen; later calls only change what the ring shows. Nothing is held between
/// dictations. Whether a compositor runs decides whether the panel is translucent or shaped, also
/// while it is shown. Main thread.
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

    /// Where the window in front lies, in device pixels of the virtual desktop; nothing when
    /// unknown. Unset: the primary screen.
    void setFrontWindowGeometry(std::function<std::optional<QRect>()> frontWindowGeometry);
    /// Whether a compositing manager runs (true until told otherwise).
    void setCompositing(bool compositing);

Q_SIGNALS:
    void panelChanged();

private:
    void build();

    RecordingIndicatorViewModel m_viewModel;
    QPointer<FloatingPanel> m_panel;
    QPointer<GlowingRingView> m_hostingView;
    std::function<std::optional<QRect>()> m_frontWindowGeometry;
    bool m_compositing = true;
};

} // namespace quorvel
