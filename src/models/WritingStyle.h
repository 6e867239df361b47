#pragma once

#include <QString>
#include <QUuid>

namespace quorvel {

/// The clean-up style of one application category.
struct WritingStyle {
    /// Formality runs from 1 (very casual) to 5 (formal); 3 is neutral.
    static constexpr int neutralFormality = 3;

    QUuid id;
    /// The raw value of an application category ("personalMessaging", "email", ...).
    QString category;
    int formality = neutralFormality;
    QString customInstructions;
    QString exampleText;

    /// A new style for `category`: new id, neutral formality, empty texts.
    static WritingStyle create(const QString& category);

    friend bool operator==(const WritingStyle&, const WritingStyle&) = default;
};

} // namespace quorvel
