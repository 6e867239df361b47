#pragma once

#include <QPushButton>

class QVariantAnimation;

namespace quorvel {

/// The login page's submit button: its title on a rounded accent fill, dimmed while it can't be
/// clicked, and a small spinning progress ring in place of the title while a request runs.
class LoginSubmitButton : public QPushButton {
    Q_OBJECT
public:
    explicit LoginSubmitButton(QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int height = 40;
    static constexpr double cornerRadius = 8;
    /// Fill opacity while the button can't be clicked.
    static constexpr double dimmedOpacity = 0.35;

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Return presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_loading = false;
    QVariantAnimation* m_spin;
};

} // namespace quorvel
