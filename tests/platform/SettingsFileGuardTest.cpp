/*
 * Checks SettingsFileGuard::vet, which takes the raw bytes of a QSettings INI file and returns
 * Vetted text plus the keys it dropped. It also checks how UserDefaults uses it on a damaged file.
 * variantText builds @Variant payloads escaped as Qt's INI writer does, optionally overwriting the
 * stored element count so the payload asks Qt to reserve a huge list. The tests show that files
 * the application writes pass unchanged and that plain-typed variants survive. They also show that
 * every spelling of an oversized-count variant is dropped while neighbouring keys stay. Finally,
 * UserDefaults either keeps the damaged original as path.unreadable or, when it cannot, reads a
 * vetted copy without saving.
 */
#include "platform/SettingsFileGuard.h"
#include "platform/UserDefaults.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quorvel::SettingsFileGuard;
using quorvel::UserDefaults;

namespace {

// A variant as Qt's INI writer stores it (stream version 4.0), every byte escaped as \xNN.
QByteArray variantText(const QVariant& value, std::optional<quint32> countOverride = std::nullopt) {
    // The inner scope ends the QDataStream before its bytes are patched and escaped.
    QByteArray stream;
    {
        QDataStream out(&stream, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        out << value;
    }
    // Overwrites the big-endian count that follows the type id. For example, 0xfffffff0 yields
    // bytes ff ff ff f0 at offsets 4 to 7, from shifts of 24, 16, 8 and 0.
    if (countOverride) {
        // The element count follows the 4-byte type id.
        for (int i = 0; i < 4; ++i)
            stream[4 + i] = char((*countOverride >> (24 - 8 * i)) & 0xff);
    }
    QByteArray text;
    // Each byte becomes \xNN with two lowercase hex digits, so byte 9 gives \x09 after the left
    // padding with '0'.
    for (const char byte : stream)
        text += "\\x" + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    return text;
}

class SettingsFileGuardTest : public ::testing::Test {
protected:
    // Replaces settings.conf in the fixture folder with content, truncating whatever an earlier
    // step wrote. The QFile closes when it leaves scope, so the bytes are on disk before QSettings
    // opens the returned path.
    QString write(const QByteArray& content) {
        const QString path = m_dir.filePath(QStringLiteral("settings.conf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    // A readable value and one whose stored list count asks for gigabytes.
    static QByteArray damagedSettings() {
        // After vetting, language must still read as de, while bindings is the key expected to go.
        return "[General]\nlanguage=de\nbindings=@Variant(" + variantText(QVariantList{1}, 0xfffffff0) +
               ")\n";
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SettingsFileGuardTest, WhatTheApplicationWritesIsKeptByteForByte) {
    const QString path = m_dir.filePath(QStringLiteral("written.conf"));
    {
        QSettings settings(path, QSettings::IniFormat);
        // These values mimic INI syntax and variant markers: commas, quotes, semicolons, equals
        // signs, an @Variant lookalike string, and bytes whose leading word resembles a count. The
        // rest are types Qt stores as @Variant or as lists. None may be mistaken for a damaged
        // variant.
        settings.setValue(QStringLiteral("text"),
                          QStringLiteral("a, \"quoted\" @Variant(\\0\\0\\0\\t) ;x=y"));
        settings.setValue(QStringLiteral("lookalike"), QStringLiteral("@Variant(\x01\x02\x03\x04)"));
        settings.setValue(QStringLiteral("flag"), true);
        settings.setValue(QStringLiteral("count"), 42);
        settings.setValue(QStringLiteral("ratio"), 0.25);
        settings.setValue(QStringLiteral("bytes"), QByteArray("\x00\x00\x00\x09\xff\xff\xff\xf0", 8));
        settings.setValue(QStringLiteral("when"), QDateTime::fromMSecsSinceEpoch(1700000000000));
        settings.setValue(QStringLiteral("words"), QStringList{QStringLiteral("a,b"), QStringLiteral(" c")});
        settings.setValue(QStringLiteral("group/key"), QStringLiteral("überall"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();

    const SettingsFileGuard::Vetted vetted = SettingsFileGuard::vet(text);
    // With nothing dropped, vet must return the input byte for byte.
    EXPECT_EQ(vetted.text, text);
    EXPECT_TRUE(vetted.droppedKeys.isEmpty()) << vetted.droppedKeys.join(u' ').toStdString();
}

TEST_F(SettingsFileGuardTest, VariantsOfPlainTypesStayReadable) {
    // None of these values is a list, so none should be dropped, and QSettings must read each one
    // back equal to what was stored.
    const QVariant values[] = {QVariant(7),
                               QVariant(true),
                               QVariant(qint64(1) << 40),
                               QVariant(2.5),
                               QVariant(QStringLiteral("text")),
                               QVariant(QByteArray("\x00\x01", 2)),
                               QVariant(QDate(2026, 12, 14))};
    QByteArray text = "[General]\n";
    for (int i = 0; i < int(std::size(values)); ++i)
        text += "v" + QByteArray::number(i) + "=@Variant(" + variantText(values[i]) + ")\n";

    const SettingsFileGuard::Vetted vetted = SettingsFileGuard::vet(text);
    EXPECT_TRUE(vetted.droppedKeys.isEmpty());
    QSettings settings(write(vetted.text), QSettings::IniFormat);
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(settings.value(QStringLiteral("v%1").arg(i)), values[i]) << i;
}

// Each way of writing a variant that Qt's reader decodes: first shown to reach the decoder with
// an honest one-element list, then dropped when the stored count asks for gigabytes (which Qt
// would reserve while reading the file).
TEST_F(SettingsFileGuardTest, AVariantWithAStoredCountIsDroppedHoweverItIsWritten) {
    struct Case {
        const char* name;
        QByteArray line; // "P" stands for the escaped stream
        QString key = QStringLiteral("k");
        int listIndex = -1; // where the variant sits when the value is a list
    };
    const Case cases[] = {
        {"plain", "k=@Variant(P)"},
        {"quoted", "k=\"@Variant(P)\""},
        {"list element", "k=a, @Variant(P)", QStringLiteral("k"), 1},
        {"hex-escaped at", "k=\\x40Variant(P)"},
        {"octal-escaped at", "k=\\100Variant(P)"},
        {"quoted pieces", "k=\"@Var\"  \"iant(P)\""},
        {"continued line", "k=@Vari\\\nant(P)"},
        {"spaces and CRLF", "k  =  @Variant(P)\r"},
        {"quoted equals in the key", "a\"=\"b=@Variant(P)", QStringLiteral("a\"=\"b")},
        {"after a comment", ";note\nk=@Variant(P)"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        for (const QVariant& list : {QVariant(QVariantList{1}), QVariant(QStringList{QStringLiteral("x")})}) {
            // Wraps the case line in a whole file: a UTF-8 byte order mark, keys before and after
            // it, and a second plain copy of the variant under [group]. Two keys are therefore
            // expected to go from the damaged version.
            const auto file = [&](const QByteArray& stream) {
                QByteArray line = each.line;
                line.replace('P', stream);
                return "\xef\xbb\xbf[General]\nbefore=1\n" + line + "\nafter=2\n[group]\nk=@Variant(" +
                       stream + ")\n";
            };
            // With the honest one-element encoding, Qt itself decodes the case line. This proves
            // the spelling really reaches the variant decoder, so vet has to catch it.
            const QString honest = write(file(variantText(list)));
            QSettings honestSettings(honest, QSettings::IniFormat);
            const QVariant read = honestSettings.value(each.key);
            // In the list-element case, the variant is item 1 of the comma-separated value.
            EXPECT_EQ(each.listIndex < 0 ? read : read.toList().value(each.listIndex), list);
            EXPECT_EQ(honestSettings.value(QStringLiteral("group/k")), list);

            const SettingsFileGuard::Vetted vetted =
                SettingsFileGuard::vet(file(variantText(list, 0xfffffff0)));
            // Both the case key and group/k are dropped, and the rewritten text must still parse
            // the keys around them.
            EXPECT_EQ(vetted.droppedKeys.size(), 2) << vetted.droppedKeys.join(u' ').toStdString();
            QSettings settings(write(vetted.text), QSettings::IniFormat);
            EXPECT_EQ(settings.value(QStringLiteral("before")).toInt(), 1);
            EXPECT_EQ(settings.value(QStringLiteral("after")).toInt(), 2);
            EXPECT_FALSE(settings.contains(QStringLiteral("group/k")));
        }
    }
}

TEST_F(SettingsFileGuardTest, TheApplicationStartsOnADamagedFileAndKeepsTheOriginalBesideIt) {
    const QByteArray damaged = damagedSettings();
    const QString path = write(damaged);
    {
        // The good key is read and the damaged one is absent. Writing count saves a rewritten
        // file, while the untouched original bytes end up in path.unreadable, and the reopened
        // file has count 3.
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.stringValue(QStringLiteral("language")), QStringLiteral("de"));
        EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("bindings")));
        defaults.setValue(QStringLiteral("count"), 3);
        EXPECT_FALSE(defaults.lastWriteFailed());
    }
    QFile kept(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.integerValue(QStringLiteral("count")), 3);
}

TEST_F(SettingsFileGuardTest, WhenTheFileCannotBeRewrittenAVettedCopyIsReadAndChangesAreNotSaved) {
    const QByteArray damaged = damagedSettings();
    const QString path = write(damaged);
    // A folder where the original would be kept: the rewrite cannot go ahead, even for root.
    QDir().mkpath(path + QStringLiteral(".unreadable"));
    // With no way to set the original aside, the vetted text is read but nothing is saved. A set
    // value reads back for this object, lastWriteFailed says so, and the damaged file keeps its
    // exact bytes.
    UserDefaults defaults(path);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("language")), QStringLiteral("de"));
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("bindings")));
    defaults.setValue(QStringLiteral("language"), QStringLiteral("fr"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("language")), QStringLiteral("fr"));
    EXPECT_TRUE(defaults.lastWriteFailed());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}
