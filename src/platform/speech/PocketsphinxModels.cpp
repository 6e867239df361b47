/*
 * Finds speech models installed as subfolders of a model folder and picks one for a locale.
 * installed turns each subfolder into a Model through modelIn, which needs an acoustic model
 * folder, a language model file and a dictionary, and keeps the subfolder's lower-cased name as
 * its tag. forLocale compares those tags and their languages with the locale's own, derived by
 * languageOf and normalisedTag.
 */
#include "platform/speech/PocketsphinxModels.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel {

namespace {

// Turns a locale identifier into the tag form used for matching: "en_US" gives "en-us".
QString normalisedTag(const QString& identifier) {
    return QString(identifier).replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

// A folder counts as an acoustic model only when all six files are present as regular files.
bool isAcousticModel(const QDir& folder) {
    for (const char* name :
         {"mdef", "means", "variances", "transition_matrices", "noisedict", "feat.params"}) {
        if (!QFileInfo(folder.filePath(QString::fromLatin1(name))).isFile())
            return false;
    }
    return true;
}

// The file named like the model with one of `suffixes`; else the first with one of them that is
// not a phonetic model ("en-us-phone.lm.bin" recognises phones, not words).
QString modelFile(const QDir& folder, const QStringList& preferredNames, const QStringList& suffixes) {
    for (const QString& name : preferredNames) {
        if (QFileInfo(folder.filePath(name)).isFile())
            return folder.filePath(name);
    }
    for (const QString& suffix : suffixes) {
        // entryList sorts by name, so among several candidates the alphabetically first non-phone
        // file wins.
        const QStringList found =
            folder.entryList({QLatin1Char('*') + suffix}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& name : found) {
            if (!name.contains(QLatin1String("phone"), Qt::CaseInsensitive))
                return folder.filePath(name);
        }
    }
    return QString();
}

std::optional<PocketsphinxModels::Model> modelIn(const QDir& folder) {
    PocketsphinxModels::Model model;
    // For example, folder "en-us" gives tag "en-us" and language "en".
    model.tag = folder.dirName().toLower();
    model.language = PocketsphinxModels::languageOf(model.tag);
    if (model.language.isEmpty())
        return std::nullopt;
    // The acoustic model named like the model is the one meant; else the only folder that is one.
    if (isAcousticModel(QDir(folder.filePath(folder.dirName())))) {
        model.acousticModel = folder.filePath(folder.dirName());
    } else {
        for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (isAcousticModel(QDir(folder.filePath(name)))) {
                model.acousticModel = folder.filePath(name);
                break;
            }
        }
    }
    const QString name = folder.dirName();
    // For folder "en-us" the language model is looked for first as "en-us.lm.bin", then "en-us.lm"
    // and so on, then as any file with these suffixes.
    const QStringList lmSuffixes{QStringLiteral(".lm.bin"), QStringLiteral(".lm"), QStringLiteral(".lm.dmp"),
                                 QStringLiteral(".lm.DMP")};
    QStringList lmNames;
    for (const QString& suffix : lmSuffixes)
        lmNames << name + suffix;
    model.languageModel = modelFile(folder, lmNames, lmSuffixes);
    // The dictionary is "en-us.dict" or "cmudict-en-us.dict" for folder "en-us", else any
    // non-phone ".dict" file.
    model.dictionary = modelFile(
        folder, {name + QStringLiteral(".dict"), QStringLiteral("cmudict-") + name + QStringLiteral(".dict")},
        {QStringLiteral(".dict")});
    // Missing any one of the three makes the folder unusable, so it is left out of the list.
    if (model.acousticModel.isEmpty() || model.languageModel.isEmpty() || model.dictionary.isEmpty())
        return std::nullopt;
    return model;
}

} // namespace

QString PocketsphinxModels::languageOf(const QString& localeIdentifier) {
    // The C and POSIX locales carry no language, so they are read as English.
    if (localeIdentifier == QLatin1String("C") || localeIdentifier == QLatin1String("POSIX"))
        return QStringLiteral("en");
    // "de_DE" becomes "de-de" and then its first part, "de".
    return normalisedTag(localeIdentifier).section(QLatin1Char('-'), 0, 0);
}

std::vector<PocketsphinxModels::Model> PocketsphinxModels::installed(const QString& modelFolder) {
    std::vector<Model> models;
    const QDir root(modelFolder);
    // Subfolders come in name order, which decides forLocale's fallback among same-language
    // models.
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (auto model = modelIn(QDir(root.filePath(name))))
            models.push_back(std::move(*model));
    }
    return models;
}

std::optional<PocketsphinxModels::Model> PocketsphinxModels::forLocale(const QString& modelFolder,
                                                                       const QString& localeIdentifier) {
    const QString language = languageOf(localeIdentifier);
    const QString tag = normalisedTag(localeIdentifier);
    std::optional<Model> sameLanguage;
    // An exact tag returns at once; otherwise the first model of the same language is kept, so
    // "en_GB" with "en-in" and "en-us" installed gives "en-in".
    for (Model& model : installed(modelFolder)) {
        if (model.language != language)
            continue;
        if (model.tag == tag)
            return std::move(model);
        if (!sameLanguage)
            sameLanguage = std::move(model);
    }
    return sameLanguage;
}

} // namespace quorvel
