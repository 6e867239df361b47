/*
 * Lays out a warning symbol and a wrapping label in one row, and paints the rounded box behind
 * them itself. The message lives only in the label, so message() and setMessage() read and write
 * the label's text.
 */
#include "ui/dashboard/ErrorBanner.h"

#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"
#include "ui/design/QVSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quorvel {

ErrorBanner::ErrorBanner(const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel) {
    setObjectName(QStringLiteral("supportErrorBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* symbol = new QVSymbol(QStringLiteral("exclamationmark.triangle"), 12, Color::qvDanger());
    // AlignTop keeps the symbol level with the first line when the message wraps onto several
    // lines.
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_label->setObjectName(QStringLiteral("supportErrorText"));
    // Plain text, so a message that contains markup is shown literally.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(Font::qvCaption());
    DesignSystem::setTextColor(m_label, ColorToken::qvDanger);
    // An Ignored width lets the label shrink to the banner's width instead of widening it, and
    // height-for-width gives the wrapped text its full height.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_label->setSizePolicy(policy);
    row->addWidget(m_label, 1);
    setMessage(message);
}

QString ErrorBanner::message() const {
    return m_label->text();
}

void ErrorBanner::setMessage(const QString& message) {
    m_label->setText(message);
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Both colours are qvDanger at reduced opacity (0.08 and 0.25), drawn over the whole widget
    // rect with cornerRadius.
    Painting::roundedBox(painter, rect(), cornerRadius, Color::withOpacity(Color::qvDanger(), 0.08),
                         Color::withOpacity(Color::qvDanger(), 0.25));
}

} // namespace quorvel
