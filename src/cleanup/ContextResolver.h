#pragma once

#include <QString>

#include <optional>

namespace quorvel {

class WritingStyleRepository;

/// The user's writing style for the application that receives a dictation.
///
/// Made for one resolution and then dropped. Main thread only.
class ContextResolver final {
public:
    struct Style {
        int formality = 3;
        QString customInstructions;

        friend bool operator==(const Style&, const Style&) = default;
    };

    /// `styles` must outlive the resolver.
    explicit ContextResolver(WritingStyleRepository& styles);

    /// The formality and instructions of the first stored style, in store order, whose category
    /// is exactly the raw value of `bundleID`'s category (`appCategoryForBundleID`); formality 3
    /// and no instructions when none is, or the store can't be read. The formality is passed on
    /// as stored. Styles are kept per category, so a code editor only gets a "code" style, never
    /// the "other" one. Never fails.
    Style resolveStyle(const std::optional<QString>& bundleID) const;

private:
    WritingStyleRepository& m_styles;
};

} // namespace quorvel
