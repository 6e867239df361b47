#pragma once

#include <QFrame>

class QVBoxLayout;

namespace quorvel {

/// A card around one content widget: the content padded 12 on every edge, on qvSurface in a
/// rounded rectangle (radius 8) with a 0.5-point qvBorder hairline; it stretches to the width
/// offered, content at the leading edge.
///
///     auto* card = new QVCard(content, parent);   // takes ownership of content
class QVCard : public QFrame {
    Q_OBJECT
public:
    explicit QVCard(QWidget* content = nullptr, QWidget* parent = nullptr);

    /// Replaces the content (the old one is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    static constexpr int padding = 12;
    static constexpr double cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

} // namespace quorvel
