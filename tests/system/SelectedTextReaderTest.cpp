/*
 * Tests the selected-text reader on a virtual clock with fake window-system parts. The
 * accessibility read takes the primary selection only when its owner process is the front
 * window's, and it types no key. The clipboard read types a copy chord, waits on the clock, reads
 * what the copy left, then puts the earlier clipboard back. Every fake and the clock are handed to
 * one reader in the fixture, so each test changes a fake and then calls the reader.
 */
#include "SystemFakes.h"

#include "system/ClipboardManager.h"
#include "system/SelectedTextReader.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class SelectedTextReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The front window's process id is 500, so in the cases below owner 500 is the front
        // process and 501 is another one.
        m_front.window = FrontWindowInfo{1, 500, "gedit", "Gedit", {}, "notes", {}};
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    // The outer optional stays empty until the read finishes, and the inner one is what the read
    // gave. The shared pointer keeps the slot alive while the coroutine is still waiting on the
    // clock.
    std::shared_ptr<std::optional<std::optional<QString>>> startClipboardRead() {
        auto result = std::make_shared<std::optional<std::optional<QString>>>();
        [](SelectedTextReader* reader, auto result) -> QCoro::Task<> {
            *result = co_await reader->readViaClipboard();
        }(&m_reader, result);
        return result;
    }

    VirtualClock m_clock;
    RecordingKeySynthesizer m_keys;
    FixedFrontWindow m_front;
    FixedSelections m_selections;
    ClipboardManager m_clipboard{nullptr};
    SelectedTextReader m_reader{&m_clipboard, &m_selections, &m_front, &m_keys, &m_clock};
};

TEST_F(SelectedTextReaderTest, PrimarySelectionCountsOnlyWhenTheFrontProcessOwnsIt) {
    using Selection = SelectionReader::Selection;
    struct Case {
        std::optional<qint64> owner;
        QString text;
        std::optional<QString> expected;
    };
    // Only the front process's non-empty text comes back, with its spaces kept; another owner, an
    // empty text or no owner all give nothing.
    const Case cases[] = {
        {500, "  selected words ", QString("  selected words ")},
        {501, "left behind by another app", std::nullopt},
        {500, "", std::nullopt},
        {std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        m_selections.owners.clear();
        if (c.owner)
            m_selections.owners[Selection::primary] = *c.owner;
        m_selections.setText(Selection::primary, c.text);
        EXPECT_EQ(QCoro::waitFor(m_reader.readViaAccessibility()), c.expected) << c.text.toStdString();
    }
    // With no front window there is nothing to compare the owner with, so even owner 500 gives
    // nothing.
    m_front.window.reset();
    m_selections.owners[Selection::primary] = 500;
    EXPECT_EQ(QCoro::waitFor(m_reader.readViaAccessibility()), std::nullopt);
    EXPECT_TRUE(m_keys.strokes.empty());
}

TEST_F(SelectedTextReaderTest, CopyReadsTheCopiedTextAndPutsTheClipboardBack) {
    m_keys.onCopy = [] { QGuiApplication::clipboard()->setText(QStringLiteral("copied selection")); };
    auto result = startClipboardRead();
    // The read finishes exactly 150 ms after it starts: at 149 ms it still waits, and at 150 ms it
    // has finished.
    m_clock.advance(149ms);
    EXPECT_FALSE(result->has_value());
    m_clock.advance(1ms);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, QStringLiteral("copied selection"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(SelectedTextReaderTest, NothingCopiedOrCopyRefusedLeavesTheClipboardAlone) {
    // A chord that was sent but copied nothing, because onCopy is unset, and a refused chord both
    // give nothing and leave the change count as it was.
    for (auto typed : {KeySynthesizer::Result::sent, KeySynthesizer::Result::refused}) {
        m_keys.result = typed;
        const quint64 changes = ClipboardManager::changeCount();
        auto result = startClipboardRead();
        m_clock.advance(150ms);
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ(**result, std::nullopt);
        EXPECT_EQ(ClipboardManager::changeCount(), changes);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }
}

TEST_F(SelectedTextReaderTest, NoCopyWhenThePreviousClipboardCannotBeReadWhole) {
    // The copy would hand the clipboard to the front application for good.
    m_selections.clipboard.hasOwner = true;
    m_selections.clipboard.complete = false;
    // This reader's ClipboardManager snapshots through m_selections, so it sees the incomplete
    // contents set above, and no copy stroke is typed.
    ClipboardManager clipboard(&m_selections);
    SelectedTextReader reader(&clipboard, &m_selections, &m_front, &m_keys, &m_clock);
    m_keys.onCopy = [] { QGuiApplication::clipboard()->setText(QStringLiteral("copied selection")); };

    EXPECT_EQ(QCoro::waitFor(reader.readViaClipboard()), std::nullopt);
    EXPECT_TRUE(m_keys.strokes.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

} // namespace
