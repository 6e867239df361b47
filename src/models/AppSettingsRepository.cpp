/*
 * Maps settings records to and from the AppSettings table. insert binds each field in the shared
 * column order, fetchAll reads rows back by that same position, and fetchFirst takes the head of
 * fetchAll. Booleans are written as 1 or 0 and read back as true for any nonzero value. The engine
 * is stored as its raw text.
 */
#include "models/AppSettingsRepository.h"

namespace quorvel {

namespace {
// One list serves both the INSERT and the SELECT, so the bound values in insert and the indexes 0
// to 12 in fetchAll must follow its order. A new column means changing all three together.
const QString columns = QStringLiteral(
    "\"id\", \"hotkeyKeyCode\", \"hotkeyModifiers\", \"transcriptionEngine\", \"language\", "
    "\"launchAtLogin\", "
    "\"soundEffectsEnabled\", \"aiProcessingEnabled\", \"claudeModel\", \"privacyModeEnabled\", "
    "\"retentionPeriodDays\", \"localOnlyMode\", \"textProcessingProvider\"");
}

bool AppSettingsRepository::insert(const AppSettings& settings) {
    // There are thirteen placeholders, one per column, and storedText keeps the text columns from
    // ever receiving SQL NULL. The result is true whenever the statement ran, even when it
    // affected no row.
    return write(QStringLiteral(
                     "INSERT INTO \"AppSettings\" (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(columns),
                 {storedId(settings.id), settings.hotkeyKeyCode, settings.hotkeyModifiers,
                  toRawValue(settings.transcriptionEngine), storedText(settings.language),
                  settings.launchAtLogin ? 1 : 0, settings.soundEffectsEnabled ? 1 : 0,
                  settings.aiProcessingEnabled ? 1 : 0, storedText(settings.claudeModel),
                  settings.privacyModeEnabled ? 1 : 0, settings.retentionPeriodDays,
                  settings.localOnlyMode ? 1 : 0, storedText(settings.textProcessingProvider)},
                 "save a settings record")
        .has_value();
}

QList<AppSettings> AppSettingsRepository::fetchAll() const {
    QList<AppSettings> records;
    // Ordering by rowid returns the records in the order they were inserted.
    auto query = run(QStringLiteral("SELECT %1 FROM \"AppSettings\" ORDER BY rowid").arg(columns), {},
                     "read settings records");
    // A failed query, already logged by run, gives an empty list, the same as an empty table.
    if (!query)
        return records;
    while (query->next()) {
        // Column 3 is decoded before any other field, so a record with unknown engine text is
        // dropped without building it.
        const auto engine = transcriptionEnginePreferenceFromRawValue(query->value(3).toString());
        if (!engine) {
            log().warning(QStringLiteral("skipping a settings record with an unknown transcription engine"));
            continue;
        }
        AppSettings record;
        record.id = idFrom(query->value(0));
        record.hotkeyKeyCode = query->value(1).toLongLong();
        record.hotkeyModifiers = query->value(2).toLongLong();
        record.transcriptionEngine = *engine;
        record.language = query->value(4).toString();
        // Any nonzero integer counts as true, which covers the 1 that insert writes.
        record.launchAtLogin = query->value(5).toLongLong() != 0;
        record.soundEffectsEnabled = query->value(6).toLongLong() != 0;
        record.aiProcessingEnabled = query->value(7).toLongLong() != 0;
        record.claudeModel = query->value(8).toString();
        record.privacyModeEnabled = query->value(9).toLongLong() != 0;
        record.retentionPeriodDays = query->value(10).toLongLong();
        record.localOnlyMode = query->value(11).toLongLong() != 0;
        record.textProcessingProvider = query->value(12).toString();
        records.append(std::move(record));
    }
    return records;
}

// Reads every record and keeps the first. It returns nothing when the table is empty or when every
// record has an unknown engine, since those records are skipped by fetchAll.
std::optional<AppSettings> AppSettingsRepository::fetchFirst() const {
    const auto records = fetchAll();
    if (records.isEmpty())
        return std::nullopt;
    return records.first();
}

} // namespace quorvel
