#pragma once

#include "ui/dashboard/CopyFeedback.h"
#include "ui/dashboard/HistoryItem.h"

#include <QVariantAnimation>
#include <QWidget>

class QToolButton;

namespace quorvel {

/// One entry of the history: the time, the text (at most three lines, then an ellipsis) with the
/// application name below it when known, and a copy button that shows while the pointer is over
/// the row (its place is kept when hidden, so the text never changes width). The button and the
/// context menu's "Copy" put the whole text on the clipboard as plain text; the button then
/// shows a check mark for 1.5 s. The row only reads its record.
///
/// The row paints its texts itself and makes its button on the first hover: a history of
/// thousands of rows stays cheap to lay out.
class TranscriptionRowView : public QWidget {
    Q_OBJECT
public:
    /// `dividerAbove`: a hairline separates this row from the one above it in its day.
    explicit TranscriptionRowView(HistoryItem item, bool dividerAbove = false, QWidget* parent = nullptr);

    const HistoryItem& item() const { return m_item; }
    bool isHovered() const { return m_hovered; }
    bool isCopied() const { return m_feedback.copied(); }
    /// The text lines shown at the row's current width.
    QStringList visibleLines() const;

    /// The clipboard then holds `processedText` only, as plain text.
    void copyToClipboard();

    /// "3:07 PM" in en_US: the locale's short time, in the user's time zone.
    static QString timeText(const QDateTime& timestamp);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QToolButton* copyButton();
    void showCopied(bool copied);
    int top() const;
    int textWidth(int width) const;

    HistoryItem m_item;
    bool m_dividerAbove;
    QString m_time;
    QToolButton* m_copyButton = nullptr;
    /// The copy icon's cross-fade to the check mark and back.
    QVariantAnimation m_iconSwap;
    QString m_shownSymbol;
    CopyFeedback m_feedback;
    bool m_hovered = false;
};

} // namespace quorvel
