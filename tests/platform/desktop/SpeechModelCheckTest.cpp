#include "platform/desktop/PocketsphinxModelCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pthread.h>

using namespace quorvel;

namespace {

const QString checkProgram = QStringLiteral(QUORVEL_SPEECH_CHECK_PROGRAM);
const QString installed = QStringLiteral(QUORVEL_POCKETSPHINX_MODELDIR);

int forks = 0;

TEST(SpeechModelCheckTest, TheInstalledModelLoadsWithoutForkingTheProgram) {
    // A fork of this multithreaded process would run the atfork handlers; posix_spawn does not.
    static const int registered = pthread_atfork([] { ++forks; }, nullptr, nullptr);
    ASSERT_EQ(registered, 0);
    PocketsphinxModelCheck check(installed, checkProgram);
    EXPECT_TRUE(check.modelLoads());
    EXPECT_EQ(forks, 0);
}

TEST(SpeechModelCheckTest, AModelOfAnotherLanguageAloneCounts) {
    // The English model's files under another language's name, as a package of that language
    // would install them.
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("de-de")));
    const std::pair<const char*, const char*> links[] = {
        {"en-us/en-us", "de-de/de-de"},
        {"en-us/en-us.lm.bin", "de-de/de-de.lm.bin"},
        {"en-us/cmudict-en-us.dict", "de-de/de-de.dict"},
    };
    for (const auto& [from, to] : links)
        ASSERT_TRUE(QFile::link(installed + QLatin1Char('/') + QLatin1String(from), folder.filePath(to)));
    EXPECT_TRUE(PocketsphinxModelCheck(folder.path(), checkProgram).modelLoads());
}

TEST(SpeechModelCheckTest, MissingOrBrokenModelDoesNotLoad) {
    QTemporaryDir folder;
    EXPECT_FALSE(PocketsphinxModelCheck(folder.filePath("absent"), checkProgram).modelLoads());

    // Every file in place, but not a model: the check program fails (or the library ends it).
    QDir(folder.path()).mkpath("en-us/en-us");
    for (const char* name : {"en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict", "en-us/en-us/mdef",
                             "en-us/en-us/means", "en-us/en-us/variances", "en-us/en-us/transition_matrices",
                             "en-us/en-us/noisedict", "en-us/en-us/feat.params"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a model\n");
    }
    EXPECT_FALSE(PocketsphinxModelCheck(folder.path(), checkProgram).modelLoads());
}

} // namespace
