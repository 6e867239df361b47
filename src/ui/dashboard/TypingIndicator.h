#pragma once

#include "base/Clock.h"

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace quorvel {

/// Three dots in a small rounded box, shown while the support chat waits for an answer. One dot
/// is bright and the others faint; the bright one walks 0, 1, 2, 0 … one step every interval
/// (0.35 s), each change fading over the interval less 0.05 s. The walk runs while the widget is
/// shown and starts at the first dot each time it is shown.
class TypingIndicator : public QWidget {
    Q_OBJECT
public:
    TypingIndicator(int dotSize, std::chrono::milliseconds interval, Clock* clock = &Clock::system(),
                    QWidget* parent = nullptr);
    ~TypingIndicator() override;

    /// The index of the bright dot.
    int phase() const { return m_phase; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double cornerRadius = 12;
    static constexpr int dotSpacing = 4;
    static constexpr double fadedOpacity = 0.3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleStep();
    void stop();
    double opacityOf(int dot) const;

    int m_dotSize;
    std::chrono::milliseconds m_interval;
    Clock* m_clock;
    int m_phase = 0;
    int m_previousPhase = 0;
    std::optional<Clock::CallId> m_step;
    QVariantAnimation* m_fade;
};

} // namespace quorvel
