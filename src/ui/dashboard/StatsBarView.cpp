/*
 * Builds a row of three figures (days, words and words per minute), each a symbol, a bold value
 * and a caption, and fills their values from a StatsBarModel in setModel. The values read "0"
 * until setModel is first called. setModel only replaces label texts, so it can be called again
 * whenever the history changes.
 */
#include "ui/dashboard/StatsBarView.h"

#include "ui/design/Color.h"
#include "ui/design/Font.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"

#include <QHBoxLayout>

namespace quorvel {

StatsBarView::StatsBarView(QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Makes one figure, appends it to the row in call order and returns its value label, which
    // setModel later rewrites. The object name lets that label be found by name.
    const auto addItem = [row](const char* symbol, const QColor& color, const char* name, const char* label) {
        auto* item = new QHBoxLayout;
        item->setSpacing(4);
        item->addWidget(new QVSymbol(QString::fromLatin1(symbol), 11, color));
        QFont valueFont = Font::systemSubheadline();
        valueFont.setWeight(QFont::Bold);
        auto* value = new QVLabel(QStringLiteral("0"), valueFont, ColorToken::qvTextPrimary);
        value->setObjectName(QString::fromLatin1(name));
        item->addWidget(value);
        item->addWidget(
            new QVLabel(QString::fromLatin1(label), Font::systemCaption(), ColorToken::qvTextSecondary));
        row->addLayout(item);
        return value;
    };
    m_days = addItem("bolt.fill", Color::systemYellow(), "statsDays", "days");
    m_words = addItem("checkmark", Color::systemGreen(), "statsWords", "words");
    m_wordsPerMinute = addItem("speedometer", Color::systemBlue(), "statsWordsPerMinute", "WPM");
}

void StatsBarView::setModel(const StatsBarModel& model) {
    m_days->setText(QString::number(model.dayCount()));
    m_words->setText(model.formattedWordCount());
    m_wordsPerMinute->setText(QString::number(model.wordsPerMinute()));
}

} // namespace quorvel
