#include "platform/desktop/PocketsphinxModelCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

TEST(SpeechModelCheckTest, InstalledModelLoads) {
    PocketsphinxModelCheck check;
    EXPECT_TRUE(check.modelLoads());
}

TEST(SpeechModelCheckTest, MissingOrBrokenModelDoesNotLoad) {
    QTemporaryDir folder;
    EXPECT_FALSE(PocketsphinxModelCheck(folder.filePath("absent")).modelLoads());

    // Every file in place, but not a model.
    QDir(folder.path()).mkpath("en-us/en-us");
    for (const char* name : {"en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict", "en-us/en-us/mdef"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a model\n");
    }
    EXPECT_FALSE(PocketsphinxModelCheck(folder.path()).modelLoads());
}

} // namespace
