#pragma once

#include "system/HotkeyConfiguration.h"
#include "ui/shell/KeyCapture.h"

#include <QWidget>

namespace quorvel {

/// The box that records a shortcut: while it has the keyboard, every key press and release goes
/// to it (Tab, Return and Escape included, none reaching the dialog or its buttons), and
/// KeyCapture turns them into `captured` or, for Escape, `cancelled`. Drawn as a 160 x 30 box
/// with a 2-point accent outline on a faint accent fill; it draws nothing else.
///
/// Keys are read by their native scan code, so an event without one (not from the keyboard)
/// records nothing.
class KeyRecorderView : public QWidget {
    Q_OBJECT
public:
    explicit KeyRecorderView(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {160, 30}; }

    /// Takes the keyboard on the next turn of the event loop, once the box is in its window.
    void requestFocus();

Q_SIGNALS:
    void captured(const quorvel::HotkeyConfiguration& config);
    void cancelled();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void deliver(const KeyCapture::Result& result);

    KeyCapture m_capture;
};

} // namespace quorvel
