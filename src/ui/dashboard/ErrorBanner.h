#pragma once

#include <QWidget>

class QLabel;

namespace quorvel {

/// The support chat's failure, in red: a warning symbol and the message (plain text, wrapped onto
/// as many lines as it needs) on a faint red rounded box that spans the conversation's width.
class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(const QString& message = QString(), QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);

    static constexpr double cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label;
};

} // namespace quorvel
