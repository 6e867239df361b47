/*
 * Keeps the selected category's style record in m_style and writes each edit to the repository at
 * once. Change reports from the repository are coalesced into one queued refresh. The refresh
 * rereads the record and emits styleChanged only when it differs from m_style, so the model's own
 * saves read back equal and stay silent.
 */
#include "ui/dashboard/StyleViewModel.h"

#include "models/WritingStyleRepository.h"

#include <algorithm>

namespace quorvel {

StyleViewModel::StyleViewModel(WritingStyleRepository& styles, QObject* parent)
    : QObject(parent)
    , m_styles(styles)
    , m_style(style(m_selectedCategory)) {
    connect(&m_styles, &WritingStyleRepository::changed, this, &StyleViewModel::scheduleRefresh);
}

void StyleViewModel::setSelectedCategory(StyleCategory category) {
    if (category == m_selectedCategory)
        return;
    m_selectedCategory = category;
    m_style = style(category);
    Q_EMIT selectedCategoryChanged();
    // selectedCategoryChanged comes first, so listeners restyle for the new category before
    // reloading its style.
    Q_EMIT styleChanged();
}

WritingStyle StyleViewModel::style(StyleCategory category) {
    const QString stored = styleCategoryStoredValue(category);
    // Read from the store each time, so a record inserted a moment ago is found and showing a
    // category again never makes a second record.
    if (auto existing = m_styles.fetchByCategory(stored))
        return *existing;
    WritingStyle created = WritingStyle::create(stored);
    m_styles.insert(created);
    return created;
}

void StyleViewModel::setFormality(int value) {
    // Positions are clamped first: 0 becomes 1 and 9 becomes 5. A result equal to the stored value
    // writes nothing.
    value = sliderPosition(value);
    if (value == m_style.formality)
        return;
    m_style.formality = value;
    save();
}

void StyleViewModel::setCustomInstructions(const QString& text) {
    if (text == m_style.customInstructions)
        return;
    m_style.customInstructions = text;
    save();
}

void StyleViewModel::save() {
    m_styles.update(m_style);
}

void StyleViewModel::scheduleRefresh() {
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // m_refreshPending stays set until refresh runs, so any further changed() in the same turn
    // queues no second call.
    QMetaObject::invokeMethod(this, &StyleViewModel::refresh, Qt::QueuedConnection);
}

void StyleViewModel::refresh() {
    // The flag is cleared first, so a changed() arriving from here on schedules a fresh refresh.
    m_refreshPending = false;
    // A record removed elsewhere is made anew, as showing a category always gives it one.
    const WritingStyle current = style(m_selectedCategory);
    if (current == m_style)
        return;
    m_style = current;
    Q_EMIT styleChanged();
}

QString StyleViewModel::formalityDescription(int formality) {
    switch (formality) {
    case 1:
        return QStringLiteral("Very casual \u2014 contractions, slang, emoji-friendly");
    case 2:
        return QStringLiteral("Casual \u2014 relaxed but clear");
    case 3:
        return QStringLiteral("Neutral \u2014 balanced tone, appropriate for most situations");
    case 4:
        return QStringLiteral("Professional \u2014 polished and clear");
    case 5:
        return QStringLiteral("Formal \u2014 no contractions, precise and structured");
    default:
        return QStringLiteral("Neutral");
    }
}

int StyleViewModel::sliderPosition(int formality) {
    return std::clamp(formality, minimumFormality, maximumFormality);
}

QString StyleViewModel::instructionsPrompt(StyleCategory category) {
    return QStringLiteral("Tell Quorvel how you want to sound in %1.")
        .arg(styleCategoryTitle(category).toLower());
}

} // namespace quorvel
