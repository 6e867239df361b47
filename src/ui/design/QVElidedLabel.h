#pragma once

#include <QFont>
#include <QWidget>

#include <vector>

namespace quorvel {

/// Plain text wrapped onto at most `maxLines` lines; text that does not fit ends the last line
/// with an ellipsis. Height follows the width (height-for-width). Only the start of a very long
/// text is laid out (enough for the lines shown), so a row of 100,000 characters costs no more
/// than a short one.
///
///     auto* text = new QVElidedLabel(record.processedText, 3, this);
///     text->setFont(Font::systemBody());
///     text->setColor(Color::qvTextPrimary());
class QVElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit QVElidedLabel(const QString& text = QString(), int maxLines = 3, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    void setColor(const QColor& color);

    /// The lines shown at `width`, the last one ending in "…" when the text was cut.
    QStringList visibleLines(int width) const;
    /// Whether the text is cut at `width`.
    bool isElided(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout {
        int width = -1;
        QStringList lines;
        bool elided = false;
    };
    const Layout& layoutFor(int width) const;

    QString m_text;
    int m_maxLines;
    QColor m_color;
    mutable Layout m_layout;
};

} // namespace quorvel
