#pragma once

#include <QAbstractButton>
#include <QColor>

namespace quorvel {

/// A plain button whose label is one line of text with the words between double asterisks in
/// bold ("Don't have an account? **Sign up**"), centred; tertiary while disabled. The label is
/// drawn as text, never read as markup.
class MarkedTextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MarkedTextButton(const QString& markedText = QString(), QWidget* parent = nullptr);

    /// The label with its double asterisks.
    QString markedText() const { return m_markedText; }
    void setMarkedText(const QString& markedText);
    void setColor(const QColor& color);

    /// The label as pieces, each with whether it is bold.
    static QList<std::pair<QString, bool>> pieces(const QString& markedText);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Return presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont boldFont() const;

    QString m_markedText;
    QColor m_color;
};

} // namespace quorvel
