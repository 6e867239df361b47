/*
 * Tests the record types and their repositories. It covers the fields Transcription::create
 * derives, how dictionary categories parse, a field-for-field round trip of every model through a
 * reopened store, the change signals, the history purge, and the skipping of rows that cannot be
 * decoded. The StoreTest fixture gives each test a store in a fresh temporary directory, inside a
 * subfolder that does not exist yet. Opening the same options twice gives two connections to one
 * file, which is how tests show that changes are already saved.
 */
#include "models/AppSettingsRepository.h"
#include "models/DictionaryEntryRepository.h"
#include "models/ModelContainer.h"
#include "models/SnippetRepository.h"
#include "models/TranscriptionRepository.h"
#include "models/WritingStyleRepository.h"
#include "support/VirtualClock.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorvel;

// Worked numbers: "hello  world" has two spaces but counts 2 words, so empty runs between spaces
// are not counted; "   " counts 0. "one\ntwo" counts 1, because a newline does not separate words.
TEST(Transcription, CreationFillsTheDerivedFields) {
    struct Case {
        const char* raw;
        const char* processed;
        const char* stored;
        qint64 words;
    };
    const Case cases[] = {
        {"hello  world", "", "hello  world", 2}, // empty processed text falls back to the raw text
        {"raw", "one\ntwo", "one\ntwo", 1},      // only U+0020 separates words
        {"raw", "   ", "   ", 0},
        {"raw", "Hello, world. Again", "Hello, world. Again", 3},
    };
    // The clock is passed to create, so each timestamp must equal the clock's time exactly.
    test::VirtualClock clock;
    clock.setWallTime(QDateTime(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc()));
    for (const Case& c : cases) {
        const Transcription record = Transcription::create(
            QString::fromUtf8(c.raw), QString::fromUtf8(c.processed), std::nullopt, std::nullopt, 0.0, clock);
        EXPECT_EQ(record.processedText, QString::fromUtf8(c.stored)) << c.processed;
        EXPECT_EQ(record.wordCount, c.words) << c.processed;
        EXPECT_FALSE(record.isDismissed);
        EXPECT_FALSE(record.id.isNull());
        EXPECT_EQ(record.timestamp, clock.currentDateTimeUtc());
    }
    // Two records made from the same text still get distinct ids.
    EXPECT_NE(Transcription::create(QStringLiteral("a"), QString()).id,
              Transcription::create(QStringLiteral("a"), QString()).id);
}

// Every category must survive a round trip through its raw value. Parsing is case-sensitive, so
// "Personal" fails, and an empty string fails too.
TEST(DictionaryEntry, CategoriesParseOnlyFromTheirExactRawText) {
    for (const auto category : DictionaryEntry::allCategories)
        EXPECT_EQ(entryCategoryFromRawValue(toRawValue(category)), category);
    EXPECT_EQ(entryCategoryFromRawValue(QStringLiteral("abbreviation")),
              DictionaryEntry::EntryCategory::abbreviation);
    EXPECT_EQ(entryCategoryFromRawValue(QStringLiteral("Personal")), std::nullopt);
    EXPECT_EQ(entryCategoryFromRawValue(QString()), std::nullopt);
}

namespace {
class StoreTest : public ::testing::Test {
protected:
    // Fresh Options each time, with only the path set, so the clock and the busy timeout keep
    // their defaults.
    ModelContainer::Options options() const {
        ModelContainer::Options result;
        result.storeFilePath = m_dir.filePath(QStringLiteral("Quorvel/Quorvel.store"));
        return result;
    }
    QTemporaryDir m_dir;
};
} // namespace

TEST_F(StoreTest, EveryModelSurvivesAReopenFieldForField) {
    // Texts that would break a statement built by pasting them in, and text beyond ASCII.
    const QString awkward = QStringLiteral("it's \"quoted\"; DROP TABLE \"Snippet\"; -- ü 東京 \U0001F600");
    // One transcription fills every optional field, while bare leaves them empty and is set a
    // minute earlier, so the two records also differ in time.
    Transcription transcription = Transcription::create(awkward, QStringLiteral("clean text"),
                                                        QStringLiteral("org.example.editor"), QString(), 2.5);
    Transcription bare = Transcription::create(QStringLiteral("raw"), QString());
    bare.timestamp = transcription.timestamp.addSecs(-60);
    const Snippet snippet = Snippet::create(awkward, QStringLiteral("line one\nline two"), QString());
    WritingStyle style = WritingStyle::create(QStringLiteral("email"));
    style.formality = 5;
    style.customInstructions = awkward;
    const DictionaryEntry withExpansion = DictionaryEntry::create(
        QStringLiteral("QCoro"), QStringLiteral("Qt coroutines"), DictionaryEntry::EntryCategory::technical);
    const DictionaryEntry plain =
        DictionaryEntry::create(QStringLiteral("Ada"), std::nullopt, DictionaryEntry::EntryCategory::name);
    // Each field gets a value that differs from its default, so the round trip shows that every
    // field was stored.
    AppSettings settings;
    settings.id = QUuid::createUuid();
    settings.hotkeyKeyCode = 2;
    settings.hotkeyModifiers = 524288;
    settings.transcriptionEngine = TranscriptionEnginePreference::streaming;
    settings.language = QStringLiteral("de");
    settings.aiProcessingEnabled = true;
    settings.retentionPeriodDays = 30;
    settings.textProcessingProvider = QStringLiteral("openai");
    {
        auto container = ModelContainer::open(options());
        ASSERT_FALSE(container->isInMemory());
        EXPECT_TRUE(container->transcriptions().insert(transcription));
        EXPECT_TRUE(container->transcriptions().insert(bare));
        EXPECT_TRUE(container->snippets().insert(snippet));
        EXPECT_TRUE(container->writingStyles().insert(style));
        EXPECT_TRUE(container->dictionaryEntries().insert(withExpansion));
        EXPECT_TRUE(container->dictionaryEntries().insert(plain));
        EXPECT_TRUE(container->appSettings().insert(settings));
    }
    auto container = ModelContainer::open(options());
    ASSERT_FALSE(container->isInMemory());
    EXPECT_EQ(container->transcriptions().fetchAll(), (QList<Transcription>{transcription, bare}));
    // A bundle ID that was never given comes back as absent, not as an empty string.
    EXPECT_EQ(container->transcriptions().fetch(bare.id)->appBundleID, std::nullopt);
    EXPECT_EQ(container->transcriptions().fetch(transcription.id)->appName, QString(""));
    EXPECT_EQ(container->snippets().fetchAll(), QList<Snippet>{snippet});
    EXPECT_EQ(container->writingStyles().fetchByCategory(QStringLiteral("email")), style);
    // Looking up a style by category is case-sensitive.
    EXPECT_EQ(container->writingStyles().fetchByCategory(QStringLiteral("Email")), std::nullopt);
    EXPECT_EQ(container->dictionaryEntries().fetchAll(), (QList<DictionaryEntry>{withExpansion, plain}));
    EXPECT_EQ(container->appSettings().fetchFirst(), settings);
}

// Each successful insert, update or increment emits changed once; the failed update of an unknown
// snippet returns false and emits nothing. Worked count: one insert, one update and two increments
// make 4, and the remove makes 5.
TEST_F(StoreTest, ChangesSaveAtOnceAndSignalTheirModel) {
    auto container = ModelContainer::open(options());
    SnippetRepository& snippets = container->snippets();
    QSignalSpy snippetChanges(&snippets, &SnippetRepository::changed);
    QSignalSpy transcriptionChanges(&container->transcriptions(), &TranscriptionRepository::changed);

    Snippet snippet = Snippet::create(QStringLiteral("my address"), QStringLiteral("1 Main St"),
                                      QStringLiteral("personal"));
    ASSERT_TRUE(snippets.insert(snippet));
    snippet.trigger = QStringLiteral("home address");
    EXPECT_TRUE(snippets.update(snippet));
    EXPECT_TRUE(snippets.incrementUsageCount(snippet.id));
    EXPECT_TRUE(snippets.incrementUsageCount(snippet.id));
    EXPECT_FALSE(snippets.update(Snippet::create(QStringLiteral("x"), QStringLiteral("y"), QString())));
    EXPECT_EQ(snippetChanges.count(), 4); // the update of an unknown snippet changed nothing
    EXPECT_EQ(transcriptionChanges.count(), 0);

    // A second connection sees every change without an explicit save, so each call writes at once.
    auto reopened = ModelContainer::open(options()); // a second connection sees the saved state
    const auto stored = reopened->snippets().fetch(snippet.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->trigger, QStringLiteral("home address"));
    EXPECT_EQ(stored->usageCount, 2);

    EXPECT_TRUE(snippets.remove(snippet.id));
    EXPECT_EQ(snippetChanges.count(), 5);
    EXPECT_TRUE(reopened->snippets().fetchAll().isEmpty());
}

// Uses the real clock. Worked numbers: old is 31 days back and the cutoff is 30 days back, so only
// old goes; recent is 1 day back, and dismissed is new but flagged.
TEST_F(StoreTest, ThePurgeRemovesExpiredAndDismissedHistoryOnly) {
    auto container = ModelContainer::open(options());
    TranscriptionRepository& history = container->transcriptions();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Transcription old = Transcription::create(QStringLiteral("old"), QString());
    old.timestamp = now.addDays(-31);
    Transcription recent = Transcription::create(QStringLiteral("recent"), QString());
    recent.timestamp = now.addDays(-1);
    Transcription dismissed = Transcription::create(QStringLiteral("dismissed"), QString());
    dismissed.isDismissed = true;
    for (const Transcription& record : {old, recent, dismissed})
        ASSERT_TRUE(history.insert(record));

    QSignalSpy changes(&history, &TranscriptionRepository::changed);
    EXPECT_EQ(history.removeOlderThan(now.addDays(-30)), 1);
    EXPECT_EQ(history.removeDismissed(), 1);
    EXPECT_EQ(history.removeDismissed(), 0);
    // Two signals for three calls: the second removeDismissed, which removed nothing, emitted no
    // signal.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(history.fetchAll(), QList<Transcription>{recent});
    EXPECT_EQ(history.count(), 1);
}

// Rows that cannot be decoded are written below: a settings row with an unknown engine value, and
// an entry whose category is "Name", which does not parse because parsing is case-sensitive.
TEST_F(StoreTest, RowsThatCannotBeDecodedAreSkippedNotFatal) {
    auto container = ModelContainer::open(options());
    AppSettings good;
    good.id = QUuid::createUuid();
    ASSERT_TRUE(container->appSettings().insert(good));
    ASSERT_TRUE(container->dictionaryEntries().insert(DictionaryEntry::create(
        QStringLiteral("kept"), std::nullopt, DictionaryEntry::EntryCategory::other)));
    {
        // Raw SQL on the container's own connection goes around the repositories, so the bad
        // values are stored as written; the INSERT gives values for five columns in table order.
        QSqlQuery query(QSqlDatabase::database(container->connectionName()));
        ASSERT_TRUE(
            query.exec(QStringLiteral("UPDATE \"AppSettings\" SET \"transcriptionEngine\" = 'whisper'")));
        ASSERT_TRUE(
            query.exec(QStringLiteral("INSERT INTO \"DictionaryEntry\" VALUES "
                                      "('00000000-0000-0000-0000-000000000001', 'w', NULL, 'Name', 0)")));
    }
    // The one settings row can no longer be decoded, so fetchFirst finds none. fetchAll skips only
    // the bad entry and keeps the good one.
    EXPECT_EQ(container->appSettings().fetchFirst(), std::nullopt);
    const auto entries = container->dictionaryEntries().fetchAll();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().word, QStringLiteral("kept"));
}
