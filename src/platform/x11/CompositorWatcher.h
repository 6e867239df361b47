#pragma once

#include <QObject>

namespace quorvel {

/// Tells whether a compositing manager runs on the screen, so that a translucent window shows
/// what lies under it; without one, the window's transparent pixels show as black. Follows a
/// compositor that starts or stops while the program runs. Main thread.
class CompositorWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CompositorWatcher() override = default;

    virtual bool isCompositing() const = 0;

Q_SIGNALS:
    /// Emitted when a compositor starts or stops.
    void compositingChanged(bool compositing);
};

} // namespace quorvel
