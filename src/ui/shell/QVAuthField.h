#pragma once

#include <QFrame>
#include <QVariantAnimation>

class QLineEdit;
class QToolButton;

namespace quorvel {

/// One text box of the login page: a borderless line edit in a rounded box whose border eases to a
/// brighter one while it has focus, and for a secure box an eye button that shows or hides the typed
/// characters. Disable the whole field to stop input (box and eye alike). Return is left to the
/// page (the line edit ignores it, so it reaches the page's submit).
///
///     auto* password = new QVAuthField(QStringLiteral("Password"), true);
///     connect(password, &QVAuthField::textEdited, model, &LoginViewModel::setPassword);
class QVAuthField : public QFrame {
    Q_OBJECT
public:
    QVAuthField(const QString& placeholder, bool isSecure, QWidget* parent = nullptr);

    QString text() const;
    /// Replaces the text when it differs (the cursor is kept otherwise).
    void setText(const QString& text);
    void clear();

    bool isSecure() const { return m_isSecure; }
    /// A secure box currently shows its characters.
    bool isRevealed() const { return m_isRevealed; }
    void setRevealed(bool revealed);

    QLineEdit* lineEdit() const { return m_edit; }
    /// The eye button of a secure box; null otherwise.
    QToolButton* revealButton() const { return m_reveal; }

    static constexpr double cornerRadius = 8;
    /// The focus border eases in and out over this time.
    static constexpr int focusMotionMs = 150;
    /// How far the border is from the hairline (0) to the focus line (1).
    double focusProgress() const { return m_focus.currentValue().toDouble(); }

Q_SIGNALS:
    /// The user changed the text.
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshReveal();

    bool m_isSecure;
    bool m_isRevealed = false;
    QLineEdit* m_edit;
    QToolButton* m_reveal = nullptr;
    QVariantAnimation m_focus;
};

} // namespace quorvel
