#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace quorvel {

/// A clickable row of a menu: a symbol in an 18-point column, the title, and an optional shortcut
/// badge at the trailing end; hover and keyboard focus fill it with qvSurfaceRaised (radius 6).
/// Tab reaches it, and Return or Space runs it. A disabled row draws its symbol and title in
/// qvTextTertiary and runs nothing on click.
///
///     auto* row = new QVMenuRow(QStringLiteral("doc.on.doc"), QStringLiteral("Copy Last Transcript"),
///                               std::nullopt, transcriptEmpty, [this] { copy(); }, parent);
class QVMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    QVMenuRow(const QString& icon, const QString& title, std::optional<QString> shortcut, bool isDisabled,
              std::function<void()> action, QWidget* parent = nullptr);

    QString icon() const { return m_icon; }
    QString title() const { return text(); }
    std::optional<QString> shortcut() const { return m_shortcut; }
    bool isDisabled() const { return !isEnabled(); }
    bool isHovered() const { return m_isHovered; }

    void setShortcut(std::optional<QString> shortcut);
    void setDisabled(bool disabled);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon;
    std::optional<QString> m_shortcut;
    std::function<void()> m_action;
    bool m_isHovered = false;
};

} // namespace quorvel
