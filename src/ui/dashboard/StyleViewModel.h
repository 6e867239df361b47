#pragma once

#include "models/WritingStyle.h"
#include "ui/dashboard/StyleCategory.h"

#include <QObject>
#include <QString>

namespace quorvel {

class WritingStyleRepository;

/// The rules of the writing-style page: which category is selected, the one style record per
/// category (made with neutral defaults the first time a category is shown), and the edits of its
/// formality and custom instructions, each written to the store at once.
///
///     StyleViewModel model(container.writingStyles());   // selects personal messages
///     model.setSelectedCategory(StyleCategory::email);    // creates the email record if missing
///     model.setFormality(4);
///
/// The model follows the repository's `changed()`: a change made elsewhere to the record on show
/// is picked up on the next turn of the event loop (coalesced) and announced by `styleChanged()`;
/// its own writes are never echoed back. Main thread only.
class StyleViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr int minimumFormality = 1;
    static constexpr int maximumFormality = 5;

    /// Selects personal messages, which creates its record when the store has none.
    explicit StyleViewModel(WritingStyleRepository& styles, QObject* parent = nullptr);

    StyleCategory selectedCategory() const { return m_selectedCategory; }
    /// Shows `category`: its record is looked up, or created and saved. Emits
    /// `selectedCategoryChanged()` and `styleChanged()` when the category changes.
    void setSelectedCategory(StyleCategory category);

    /// The record of the selected category, as last written or read.
    const WritingStyle& style() const { return m_style; }

    /// The style record of `category`: the first stored record whose category is the category's
    /// stored value, else a new one with formality 3 and empty texts, saved before it is returned
    /// (a failed save is logged by the store and the new record is used anyway).
    WritingStyle style(StyleCategory category);

    /// Sets the formality of the record on show and saves it; `value` is a slider position and is
    /// kept within 1...5. Nothing is written when the record already holds `value`.
    void setFormality(int value);
    /// Sets the custom instructions of the record on show, exactly as given, and saves them.
    void setCustomInstructions(const QString& text);

    /// The level text under the slider: the texts of 1 to 5, "Neutral" for any other value.
    static QString formalityDescription(int formality);
    /// Where the slider stands for a stored formality: the value kept within 1...5.
    static int sliderPosition(int formality);
    /// "Tell Quorvel how you want to sound in <title in lower case>."
    static QString instructionsPrompt(StyleCategory category);

Q_SIGNALS:
    void selectedCategoryChanged();
    /// The record on show was replaced (another category) or changed outside this model.
    void styleChanged();

private:
    void scheduleRefresh();
    void refresh();
    void save();

    WritingStyleRepository& m_styles;
    StyleCategory m_selectedCategory = StyleCategory::personalMessages;
    WritingStyle m_style;
    bool m_refreshPending = false;
};

} // namespace quorvel
