#pragma once

#include <QAbstractButton>

#include <optional>

class QGraphicsOpacityEffect;

namespace quorvel {

class QVLabel;
class QVSymbol;

/// One engine choice of the settings page: a card-sized button with an icon tile, the title with
/// an optional badge, the description (wrapped onto as many lines as it needs) and a selection
/// mark. Selected cards are raised with an accent outline. A disabled card is drawn faded and
/// ignores clicks.
class EngineOptionCard : public QAbstractButton {
    Q_OBJECT
public:
    EngineOptionCard(const QString& icon, const QString& title, const QString& description,
                     const std::optional<QString>& badge, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    /// The card's opacity (1, or faded while it cannot be chosen).
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    bool m_selected = false;
    double m_opacity = 1;
    QVSymbol* m_tileSymbol;
    QVSymbol* m_mark;
    QGraphicsOpacityEffect* m_fade;
};

} // namespace quorvel
