// The settings file as the user (or anything else) may have left it: opened as the application
// opens it (values Qt cannot decode safely are left out first), then every typed read of every
// key in it, and of the keys the application reads. Under libFuzzer's memory limit a value that
// makes Qt reserve gigabytes is a finding.
#include "FuzzInput.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
