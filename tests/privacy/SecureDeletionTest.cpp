/*
 * Tests secureDelete, which overwrites a regular file's contents in place before unlinking it, as
 * well as fillRandomBytes and the SecureMemoryError messages. A hard link held open on the file
 * lets the test read the very blocks the deletion overwrote after the name is gone. Further cases
 * cover paths with nothing to overwrite: missing paths, empty files, symbolic links, and folders,
 * which throw std::system_error.
 */
#include "privacy/SecureDeletion.h"
#include "privacy/SecureMemoryError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <system_error>

#include <fcntl.h>
#include <unistd.h>

using namespace quorvel;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Reads with explicit offsets, so the descriptor's file position does not matter. It loops because
// pread may return fewer bytes than asked. It stops at end of file or on error and truncates the
// buffer to what was read.
QByteArray readFd(int fd, qsizetype size) {
    QByteArray bytes(size, '\0');
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes.data() + done, static_cast<size_t>(size - done), done);
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

// A recognisable stand-in for recorded audio, larger than one overwrite chunk.
QByteArray voicePattern(qsizetype size) {
    QByteArray bytes;
    bytes.reserve(size);
    // Appends numbered pieces until there are at least size bytes, then cuts the result to exactly
    // size.
    for (qsizetype i = 0; bytes.size() < size; ++i)
        bytes.append(QByteArray("voice-sample-") + QByteArray::number(i) + ';');
    bytes.truncate(size);
    return bytes;
}

TEST(SecureDeletionTest, OverwritesTheFilesOwnBlocksBeforeUnlinking) {
    QTemporaryDir dir;
    const QString original = dir.filePath("quorvel_rec.m4a");
    const QString link = dir.filePath("hardlink");
    // The second size is 1,052,675 bytes, so the file does not end on a power-of-two boundary.
    for (const qsizetype size : {qsizetype(1000), qsizetype((1 << 20) + 4099)}) {
        SCOPED_TRACE(size);
        const QByteArray old = voicePattern(size);
        writeFile(original, old);
        // The hard link keeps the file's data alive after its original name is removed. The
        // descriptor opened through the link reads the same blocks that secureDelete overwrote.
        ASSERT_EQ(::link(QFile::encodeName(original).constData(), QFile::encodeName(link).constData()), 0);
        const int fd = ::open(QFile::encodeName(link).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);

        secureDelete(original);

        EXPECT_FALSE(QFileInfo::exists(original));
        // One byte more than the old size is requested, so a file that had grown would show it.
        const QByteArray after = readFd(fd, size + 1);
        ::close(fd);
        ASSERT_EQ(after.size(), size) << "the file keeps its length: it was overwritten, not truncated";
        // No 16-byte block of the recording survives, and bytes match by chance only (~1/256).
        qsizetype sameBytes = 0;
        for (qsizetype i = 0; i < size; ++i)
            sameBytes += after[i] == old[i];
        // For 1000 bytes this allows at most 15 matching bytes, against about 4 expected from
        // random data.
        EXPECT_LT(sameBytes, size / 64);
        for (qsizetype at = 0; at + 16 <= size; at += 16)
            ASSERT_NE(after.mid(at, 16), old.mid(at, 16)) << "block at " << at;
        // The link is removed because link fails when the name already exists on the next loop.
        ASSERT_TRUE(QFile::remove(link));
    }
}

TEST(SecureDeletionTest, ItemsWithNothingToOverwrite) {
    QTemporaryDir dir;
    const QString target = dir.filePath("target.m4a");
    writeFile(target, "keep me");

    // Nothing there: no error, nothing touched.
    EXPECT_NO_THROW(secureDelete(dir.filePath("missing.m4a")));
    // A missing parent folder is treated the same as a missing file.
    EXPECT_NO_THROW(secureDelete(dir.filePath("missing-folder/quorvel_x.m4a")));

    // An empty file is removed.
    const QString empty = dir.filePath("empty.m4a");
    writeFile(empty, {});
    EXPECT_NO_THROW(secureDelete(empty));
    EXPECT_FALSE(QFileInfo::exists(empty));

    // A symbolic link is removed; the file it points to is neither wiped nor removed.
    const QString symlink = dir.filePath("quorvel_link.m4a");
    ASSERT_TRUE(QFile::link(target, symlink));
    EXPECT_NO_THROW(secureDelete(symlink));
    EXPECT_FALSE(QFileInfo(symlink).isSymLink());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));

    // A folder is not a recording: the error is reported and the folder stays.
    const QString folder = dir.filePath("folder.m4a");
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    // The folder and its contents are left in place after the throw.
    EXPECT_THROW(secureDelete(folder), std::system_error);
    EXPECT_TRUE(QFileInfo(folder + "/inner").isDir());
}

TEST(SecureDeletionTest, RandomFillAndErrorMessages) {
    std::array<std::byte, 4096> first{};
    std::array<std::byte, 4096> second{};
    fillRandomBytes(first);
    fillRandomBytes(second);
    // With 4096 random bytes each, two equal fills or an all-zero fill would only happen by
    // chance.
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<std::byte, 4096>{}));

    EXPECT_STREQ(SecureMemoryError(SecureMemoryError::Kind::randomBytesGenerationFailed, -25291).what(),
                 "SecRandomCopyBytes failed with status -25291.");
    EXPECT_STREQ(SecureMemoryError(SecureMemoryError::Kind::mlockFailed, 12).what(),
                 "mlock failed with errno 12.");
}

} // namespace
