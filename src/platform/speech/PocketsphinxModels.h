#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

/// The pocketsphinx models installed under a model folder, found by their language, so a model
/// added later (by a package or by hand) is used without a change here.
///
///     const auto model = PocketsphinxModels::forLocale(folder, QStringLiteral("de-DE"));
///     if (model) ... model->acousticModel, model->languageModel, model->dictionary
///
/// A model is a folder below the model folder named by its locale ("en-us", "de-de", "fr"), that
/// holds its acoustic model (a folder with "mdef", "means", "variances", "transition_matrices",
/// "noisedict" and "feat.params", preferably named like the model's folder), a language model
/// ("<tag>.lm.bin", else another "*.lm.bin", "*.lm" or "*.lm.dmp" that is not a phonetic one) and
/// a pronunciation dictionary ("<tag>.dict", "cmudict-<tag>.dict", else any "*.dict"). Folders that
/// lack any of these are no model: pocketsphinx ends the whole process on some missing files
/// instead of failing the load. Reads the file system at each call; never blocks long. Any thread.
class PocketsphinxModels {
public:
    struct Model {
        /// The model folder's name, lower case ("en-us").
        QString tag;
        /// Its language, lower case ("en").
        QString language;
        QString acousticModel;
        QString languageModel;
        QString dictionary;
    };

    /// Every complete model under `modelFolder`, ordered by tag.
    static std::vector<Model> installed(const QString& modelFolder);

    /// The model that serves `localeIdentifier` (a BCP 47 tag such as "de-DE"; "de_DE" is read
    /// alike; "C" and "POSIX" are English): the model of the same language and region when there
    /// is one, else the first of the same language; nothing when none is installed.
    static std::optional<Model> forLocale(const QString& modelFolder, const QString& localeIdentifier);

    /// The language part of `localeIdentifier`, lower case ("de" for "de-DE"; "en" for "C").
    static QString languageOf(const QString& localeIdentifier);
};

} // namespace quorvel
