/*
 * Checks how RecordingsFolder chooses and guards a per-user folder for recordings. It prefers a
 * quorvel folder under the runtime folder. Failing that, it uses quorvel-<euid> in the temporary
 * folder. The fixture gives it two fresh QTemporaryDir paths, and modes are read with lstat so a
 * link is judged as itself and not as its target. The tests cover modes under a tight umask,
 * refusal of existing names, links and path-like names, fallback to the temporary folder, refusal
 * of planted folders that are not private, and recognition of recording file names.
 */
#include "platform/RecordingsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using quorvel::RecordingsFolder;

namespace {
// Returns the permission and special bits (mask 07777) of the path itself, without following a
// symbolic link. It returns 0 when the path cannot be examined, and 0 never equals an expected
// mode, so a missing path fails the comparison.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

class RecordingsFolderTest : public ::testing::Test {
protected:
    QString runtime() const { return m_runtime.path(); }
    QString temporary() const { return m_temporary.path(); }
    // The fallback path expected inside the temporary folder. For example, effective uid 1000
    // gives <temporary>/quorvel-1000, and the tests compare RecordingsFolder's choice against it.
    QString temporaryFolder() const {
        return temporary() + QStringLiteral("/quorvel-") + QString::number(::geteuid());
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_temporary;
};
} // namespace

TEST_F(RecordingsFolderTest, CreatesAPrivateFolderAndPrivateFilesWhateverTheUmask) {
    // A umask of 0277 would take owner write and every group and other bit from new entries. Modes
    // of exactly 0700 and 0600 afterwards therefore show the modes do not come from the umask. The
    // old mask is put back right after creation so the later checks run under it.
    const mode_t previous = ::umask(0277);
    RecordingsFolder folder({runtime(), temporary()});
    const auto file = folder.createRecordingFile();
    ::umask(previous);

    ASSERT_TRUE(file.has_value()) << folder.errorString().toStdString();
    // The new file lands directly in runtime/quorvel, the preferred location.
    EXPECT_EQ(QFileInfo(*file).absolutePath(), runtime() + QStringLiteral("/quorvel"));
    EXPECT_EQ(modeOf(runtime() + QStringLiteral("/quorvel")), 0700u);
    EXPECT_EQ(modeOf(*file), 0600u);
    EXPECT_EQ(QFileInfo(*file).size(), 0);
    EXPECT_TRUE(RecordingsFolder::isRecordingFileName(QFileInfo(*file).fileName()));
    // With a usable runtime folder, the temporary fallback must not be created at all.
    EXPECT_FALSE(QFileInfo::exists(temporaryFolder()));
}

TEST_F(RecordingsFolderTest, NeverOpensAnExistingFileOrALinkAndTakesOnlyPlainNames) {
    RecordingsFolder folder({runtime(), temporary()});
    const auto folderPath = folder.path();
    ASSERT_TRUE(folderPath.has_value());
    // Plants a dangling link named like a recording inside the folder. Creating that name must
    // fail, and the link's target must not come into being.
    ASSERT_TRUE(
        QFile::link(temporary() + QStringLiteral("/elsewhere"), *folderPath + QStringLiteral("/linked.m4a")));

    EXPECT_TRUE(folder.createFile(QStringLiteral("a.m4a")).has_value());
    // A second create of the same name fails, so an existing file is not reopened.
    EXPECT_FALSE(folder.createFile(QStringLiteral("a.m4a")).has_value());
    EXPECT_FALSE(folder.createFile(QStringLiteral("linked.m4a")).has_value());
    EXPECT_FALSE(QFileInfo::exists(temporary() + QStringLiteral("/elsewhere")));
    // Empty, parent-folder and slash-bearing names are all rejected, and no escape.m4a appears
    // beside the quorvel folder.
    for (const QString& name :
         {QString(), QStringLiteral(".."), QStringLiteral("../escape.m4a"), QStringLiteral("a/b")})
        EXPECT_FALSE(folder.createFile(name).has_value()) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(runtime() + QStringLiteral("/escape.m4a")));
}

TEST_F(RecordingsFolderTest, WithoutARuntimeFolderUsesAPerUserFolderInTheTemporaryFolder) {
    RecordingsFolder folder({QString(), temporary()});
    EXPECT_EQ(folder.path(), temporaryFolder());
    EXPECT_EQ(modeOf(temporaryFolder()), 0700u);
}

// Each case plants something at the fallback path before RecordingsFolder looks at it. The folder
// must then report no path, create no file and give an error. It must also leave the planted
// item's mode, its being a link, and the link target's contents unchanged.
TEST(RecordingsFolderRefusal, RefusesAndLeavesAloneAnythingButOurOwnPrivateFolder) {
    struct Case {
        const char* name;
        std::function<void(const QByteArray& path, const QString& temporary)> plant;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a link to a private folder",
         [](const QByteArray& path, const QString& temporary) {
             const QByteArray target = QFile::encodeName(temporary + QStringLiteral("/target"));
             ::mkdir(target.constData(), 0700);
             (void)::symlink(target.constData(), path.constData());
         }},
        {"a folder open to others",
         [](const QByteArray& path, const QString&) {
             ::mkdir(path.constData(), 0700);
             ::chmod(path.constData(), 0755);
         }},
        {"a plain file",
         [](const QByteArray& path, const QString&) { ::close(::creat(path.constData(), 0600)); }},
        {"a folder of another user",
         [](const QByteArray& path, const QString&) {
             ::mkdir(path.constData(), 0700);
             (void)::chown(path.constData(), 65534, 65534);
         },
         true},
    };
    for (const Case& c : cases) {
        // Changing the owner needs effective uid 0, so that case runs only as root.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        QTemporaryDir temporary;
        const QString planted = temporary.path() + QStringLiteral("/quorvel-") + QString::number(::geteuid());
        c.plant(QFile::encodeName(planted), temporary.path());
        // Snapshot taken before construction, so any chmod or replacement done by RecordingsFolder
        // shows up as a difference.
        const mode_t modeBefore = modeOf(planted);
        const bool wasLink = QFileInfo(planted).isSymLink();

        RecordingsFolder folder({QString(), temporary.path()});
        EXPECT_EQ(folder.path(), std::nullopt) << c.name;
        EXPECT_FALSE(folder.createRecordingFile().has_value()) << c.name;
        EXPECT_FALSE(folder.errorString().isEmpty()) << c.name;
        EXPECT_EQ(modeOf(planted), modeBefore) << c.name;
        EXPECT_EQ(QFileInfo(planted).isSymLink(), wasLink) << c.name;
        // In the link case, nothing may be created through the link inside its target.
        EXPECT_TRUE(QDir(temporary.path() + QStringLiteral("/target")).isEmpty()) << c.name;
    }
}

TEST_F(RecordingsFolderTest, ARefusedRuntimeFolderFallsBackToTheTemporaryFolder) {
    // A runtime quorvel entry that is a link is refused, and the per-user temporary folder is used
    // instead.
    ASSERT_TRUE(QFile::link(temporary(), runtime() + QStringLiteral("/quorvel")));
    RecordingsFolder folder({runtime(), temporary()});
    EXPECT_EQ(folder.path(), temporaryFolder());
}

TEST(RecordingsFolderNames, RecognisesOnlyRecordingNames) {
    const QUuid id = QUuid::createUuid();
    EXPECT_TRUE(RecordingsFolder::isRecordingFileName(RecordingsFolder::recordingFileName(id)));
    EXPECT_TRUE(RecordingsFolder::recordingFileName(id).startsWith(QStringLiteral("quorvel_")));
    // Names with the prefix but no full UUID, another prefix, a suffix after .m4a, or a different
    // file altogether must all be rejected.
    for (const char* name : {"quorvel_.m4a", "quorvel_1234.m4a",
                             "other_"
                             "00000000-0000-0000-0000-000000000000.m4a",
                             "quorvel_00000000-0000-0000-0000-000000000000.m4a.part", "Quorvel.store"})
        EXPECT_FALSE(RecordingsFolder::isRecordingFileName(QString::fromLatin1(name))) << name;
}
