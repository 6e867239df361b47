#pragma once

#include "ui/design/ToggleModel.h"

#include <QVariantAnimation>
#include <QWidget>

class QLabel;

namespace quorvel {

/// An on/off setting: its label in qvTextPrimary, a flexible gap, and the switch drawn by
/// `CinematicToggleStyle`. Only a click on the switch (or Space while focused) flips it; the label
/// is not a click target. Every change, by click or from code, slides the knob on a spring.
/// Assistive technologies read the row as one check-box element named by the label, with the
/// value "on" or "off".
///
///     auto* toggle = new QVToggle(QStringLiteral("Sound effects"), defaults.boolValue(key), this);
///     connect(toggle, &QVToggle::toggled, this, [&](bool on) { defaults.setValue(key, on); });
///
/// `toggled` is emitted on every change of the value; fill it silently under a QSignalBlocker.
class QVToggle : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn NOTIFY toggled)
public:
    explicit QVToggle(const QString& label, bool isOn = false, QWidget* parent = nullptr);

    bool isOn() const { return m_model.isOn(); }
    void setOn(bool on);
    QString label() const;
    void setLabel(const QString& label);
    /// "on" or "off".
    QString accessibleValue() const { return m_model.accessibleValue(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF trackRect() const;
    void slideTo(bool on);
    void flip();

    ToggleModel m_model;
    QLabel* m_label;
    double m_position;
    bool m_pressedOnSwitch = false;
    QVariantAnimation m_slide;
};

} // namespace quorvel
