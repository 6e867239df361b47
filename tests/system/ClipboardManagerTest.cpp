// Snapshots of a clipboard another application owns, as the X11 reader hands them over.
#include "system/ClipboardManager.h"
#include "system/PermissionsManager.h"
#include "system/SelectedTextReader.h"
#include "system/TextInserter.h"

#include "platform/x11/SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// What an owner offered, read as far as the budget allowed.
class OfferedSelection final : public SelectionReader {
public:
    Contents contents;
    ReadBounds boundsAsked{};
    bool readOnMainThread = true;

    std::optional<qint64> ownerProcessId(Selection) override { return 77; }
    Contents readAll(Selection, const ReadBounds& bounds) override {
        boundsAsked = bounds;
        readOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return contents;
    }
    std::optional<QString> readText(Selection, std::chrono::milliseconds) override { return std::nullopt; }
};

TEST(ClipboardManagerTest, ForeignSnapshotKeepsWhatTheBoundsAllowedAsMimeFormats) {
    OfferedSelection owner;
    owner.contents.hasOwner = true;
    owner.contents.complete = false; // the owner stopped answering before its last formats
    owner.contents.formats = {
        {"STRING", QByteArray("caf\xe9")},
        {"UTF8_STRING", QByteArray("café")},
        {"COMPOUND_TEXT", QByteArray("\x1b%Gcafé")},
        {"text/html", QByteArray("<i>café</i>")},
        {"x-kde-passwordManagerHint", QByteArray("secret")},
        {"image/png", QByteArray("\x89PNG", 4)},
        // Qt's alias of a picture it holds: as bytes it would make a restore offer every image
        // format with nothing to encode them from.
        {"application/x-qt-image", QByteArray("\x89PNG", 4)},
    };
    ClipboardManager manager(&owner);
    const ClipboardSnapshot snapshot = QCoro::waitFor(manager.saveClipboard());

    EXPECT_EQ(owner.boundsAsked.answerTimeout, 1000ms);
    EXPECT_EQ(owner.boundsAsked.totalTimeout, 5000ms);
    EXPECT_EQ(owner.boundsAsked.maxBytes, qint64(128) << 20);
    EXPECT_FALSE(owner.readOnMainThread);
    EXPECT_TRUE(snapshot.hasContents);
    EXPECT_FALSE(snapshot.complete);
    const QList<QPair<QString, QByteArray>> expected = {
        {"text/plain", QByteArray("café")},
        {"text/html", QByteArray("<i>café</i>")},
        {"x-kde-passwordManagerHint", QByteArray("secret")}, // a password manager's own hint stays
        {"image/png", QByteArray("\x89PNG", 4)},
    };
    EXPECT_EQ(snapshot.formats, expected);

    manager.restoreClipboard(snapshot);
    const QMimeData* restored = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->text(), QStringLiteral("café"));
    EXPECT_EQ(restored->data("image/png"), QByteArray("\x89PNG", 4));
    EXPECT_FALSE(restored->hasFormat("application/x-qt-image"));

    // Nobody owned the clipboard: restoring leaves it empty.
    owner.contents = {};
    const ClipboardSnapshot empty = QCoro::waitFor(manager.saveClipboard());
    EXPECT_FALSE(empty.hasContents);
    manager.restoreClipboard(empty);
    const QMimeData* cleared = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!cleared || cleared->formats().isEmpty());
}

TEST(ClipboardManagerTest, DocumentedBoundsAreTheDefaults) {
    const auto clipboard = ClipboardManager::Options::defaults();
    EXPECT_EQ(clipboard.snapshotAnswerTimeout, 1000ms);
    EXPECT_EQ(clipboard.snapshotTimeout, 5000ms);
    EXPECT_EQ(clipboard.snapshotMaxBytes, qint64(128) << 20);
    EXPECT_EQ(clipboard.textReadTimeout, 500ms);
    const auto insertion = TextInserter::Options::defaults();
    EXPECT_EQ(insertion.pasteDelay, 50ms);
    EXPECT_EQ(insertion.fetchBound, 1000ms);
    EXPECT_EQ(insertion.fetchQuietPeriod, 150ms);
    EXPECT_EQ(insertion.undoInterval, 80ms);
    EXPECT_EQ(insertion.undoSettle, 100ms);
    EXPECT_EQ(insertion.grabWait, 30000ms);
    EXPECT_EQ(insertion.dragWait, 3000ms);
    EXPECT_EQ(insertion.gatePoll, 15ms);
    const auto selection = SelectedTextReader::Options::defaults();
    EXPECT_EQ(selection.copyWait, 150ms);
    EXPECT_EQ(selection.primaryReadTimeout, 500ms);
    const auto permissions = PermissionsManager::Options::defaults();
    EXPECT_EQ(permissions.pollInterval, 1000ms);
    EXPECT_EQ(permissions.maxPollAttempts, 60);
}

} // namespace
