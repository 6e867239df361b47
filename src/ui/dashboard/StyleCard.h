#pragma once

#include <QWidget>

namespace quorvel {

/// The home page's invitation to personalise the writing style: a gradient card (qvSurfaceRaised
/// to qvSurface, radius 12, at least 140 high) with a headline, a description and "Start now".
class StyleCard : public QWidget {
    Q_OBJECT
public:
    explicit StyleCard(QWidget* parent = nullptr);

Q_SIGNALS:
    void startNowClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvel
