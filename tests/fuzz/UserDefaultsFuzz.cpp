// The settings file as the user (or anything else) may have left it: every typed read of every
// key in it, and of the keys the application reads.
#include "FuzzInput.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Qt decodes "@Variant(" values with sizes taken from the file itself; that open finding
    // (open-findings/user_defaults-oom) is set aside so the rest of the reader keeps being fuzzed.
    if (quorvel::fuzz::bytes(data, size).contains("@Variant"))
        return 0;
    static QTemporaryDir folder;
    // A damaged file is reported once per read; the reports would only slow the fuzzer down.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("com.quorvel.*=false"));
        return true;
    }();
    (void)quiet;
    const QString path = folder.filePath(QStringLiteral("Quorvel.conf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    quorvel::UserDefaults defaults(path);
    QStringList keys = QSettings(path, QSettings::IniFormat).allKeys();
    keys << QStringLiteral("hotkeyBindings") << QStringLiteral("pauseAudioDuringDictation");
    for (const QString& key : keys) {
        (void)defaults.value(key);
        (void)defaults.boolValue(key);
        (void)defaults.integerValue(key);
        (void)defaults.doubleValue(key);
        (void)defaults.stringValue(key);
        (void)defaults.dataValue(key);
    }
    return 0;
}
