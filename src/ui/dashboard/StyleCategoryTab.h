#pragma once

#include <QAbstractButton>

namespace quorvel {

/// One category tab of the writing-style page: the title, and 6 points below it a bar 2 points
/// high as wide as the title. Selected: primary title and a primary bar; otherwise a secondary
/// title and no bar. No chrome; a click is the button's `clicked`.
class StyleCategoryTab : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyleCategoryTab(const QString& title, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

    static constexpr int barHeight = 2;
    static constexpr int barSpacing = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

} // namespace quorvel
