#pragma once

#include "base/Diagnostics.h"
#include "privacy/AuditLogger.h"
#include "speech/engines/TranscriptionError.h"
#include "speech/engines/WhisperCloudEngine.h"
#include "support/FakeCloud.h"
#include "support/VirtualClock.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <system_error>

namespace quorvel::test {

/// How a started transcription ended.
struct TranscribeOutcome {
    bool done = false;
    std::optional<QString> text;
    std::optional<TranscriptionError> error;
    std::optional<std::error_code> fileError;
    bool cancelled = false;
};

/// FakeCloud on a virtual clock, an audit log in a private folder, the diagnostic lines, and
/// upload engines aimed at FakeCloud: direct ("/v1/audio/transcriptions") or proxied
/// ("/backend/api/transcribe"), with a fixed multipart boundary unless told otherwise. Every
/// body the engines wipe is kept in `m_wipedBodies`.
class UploadFixture : public ::testing::Test {
protected:
    static inline const QString boundary = QStringLiteral("BOUNDARY-7F3A");

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_audit = std::make_unique<AuditLogger>(m_folder.filePath(QStringLiteral("audit")), &m_clock);
        m_previousSink = Diagnostics::setSink([this](const QString& line) { m_lines << line; });
    }
    void TearDown() override { Diagnostics::setSink(m_previousSink); }

    WhisperCloudEngine::Options options(bool fixedBoundary = true) {
        WhisperCloudEngine::Options o;
        o.openAIBaseURL = m_cloud.url(QStringLiteral("/"));
        o.backendBaseURL = m_cloud.url(QStringLiteral("/backend/"));
        o.appVersion = QStringLiteral("2.5.1");
        o.clock = &m_clock;
        o.audit = m_audit.get();
        if (fixedBoundary)
            o.boundary = [] { return boundary; };
        o.bodyWiped = [this](const QByteArray& body) {
            m_wipedBodies << QByteArray(body.constData(), body.size());
        };
        return o;
    }

    std::shared_ptr<WhisperCloudEngine>
    makeEngine(bool useProxy, std::optional<QString> credential = QStringLiteral("sk-test-key"),
               bool fixedBoundary = true) {
        return std::make_shared<WhisperCloudEngine>(
            [credential]() -> QCoro::Task<std::optional<QString>> { co_return credential; }, useProxy,
            options(fixedBoundary));
    }

    /// A file named like the recorder's, holding `bytes`.
    QString
    writeRecording(const QByteArray& bytes,
                   const QString& name = QStringLiteral("quorvel_5E1C0D2A-9B7F-4C3E-8A61-2D4F6B8E0C1A.m4a")) {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QCoro::Task<> collect(QCoro::Task<QString> task, std::shared_ptr<TranscribeOutcome> into) {
        try {
            into->text = co_await std::move(task);
        } catch (const TranscriptionError& error) {
            into->error = error;
        } catch (const std::system_error& error) {
            into->fileError = error.code();
        } catch (const Cancelled&) {
            into->cancelled = true;
        }
        into->done = true;
    }

    std::shared_ptr<TranscribeOutcome> start(QCoro::Task<QString> task) {
        auto outcome = std::make_shared<TranscribeOutcome>();
        collect(std::move(task), outcome);
        return outcome;
    }

    /// Runs `task` to its end; FakeCloud's answers must not wait on the virtual clock.
    TranscribeOutcome finish(QCoro::Task<QString> task, int timeoutMs = 10000) {
        auto outcome = start(std::move(task));
        EXPECT_TRUE(QTest::qWaitFor([&]() { return outcome->done; }, timeoutMs));
        return *outcome;
    }

    /// The audit log's event types, in order, once everything queued is written.
    QStringList auditEvents() {
        QStringList events;
        for (const AuditLogEntry& entry : auditEntries())
            events << entry.eventType;
        return events;
    }
    QList<AuditLogEntry> auditEntries();

    /// Diagnostic lines that begin with "[PERF] Whisper cloud transcribe: ".
    QStringList perfLines() const {
        QStringList lines;
        for (const QString& line : m_lines) {
            if (line.startsWith(QStringLiteral("[PERF] Whisper cloud transcribe: ")))
                lines << line;
        }
        return lines;
    }

    QTemporaryDir m_folder;
    VirtualClock m_clock;
    FakeCloud m_cloud{&m_clock};
    std::unique_ptr<AuditLogger> m_audit;
    QStringList m_lines;
    QList<QByteArray> m_wipedBodies;
    Diagnostics::Sink m_previousSink;
};

inline QList<AuditLogEntry> UploadFixture::auditEntries() {
    QList<AuditLogEntry> entries;
    EXPECT_TRUE(m_audit->flush());
    QFile file(m_audit->logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (const auto entry = AuditLogEntry::fromJson(line))
            entries << *entry;
    }
    return entries;
}

/// Whether every byte of `bytes` is zero (and there is at least one).
inline bool allZero(const QByteArray& bytes) {
    return !bytes.isEmpty() && std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

} // namespace quorvel::test
