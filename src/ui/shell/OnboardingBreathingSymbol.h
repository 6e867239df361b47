#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace quorvel {

/// A symbol drawn at a scale about its centre: the hands-free page's breathing waveform. It draws
/// the scale it is given; its page drives it. Main thread.
class OnboardingBreathingSymbol : public QWidget {
    Q_OBJECT

public:
    OnboardingBreathingSymbol(const QString& symbol, int pixelSize, const QColor& color,
                              QWidget* parent = nullptr);

    void setScale(double scale);
    double scale() const { return m_scale; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_pixelSize;
    QColor m_color;
    double m_scale = 1.0;
};

} // namespace quorvel
