/*
 * Gtest fixture for chat-client tests: it wires FakeCloud and an AuditLogger to one virtual clock,
 * captures diagnostic lines, and builds OpenAIChatClient instances whose credential provider
 * yields a fixed value. Tests start a request with start() or run it to the end with finish();
 * both pass the task through collect() into a ChatOutcome. Afterwards auditText(), auditEntries()
 * and perfLines() read back what was logged. SetUp must run before any helper, since it creates
 * the audit logger and installs the sink that TearDown restores.
 */
#pragma once

#include "base/Diagnostics.h"
#include "cleanup/OpenAIChatClient.h"
#include "cleanup/TextProcessingError.h"
#include "privacy/AuditLogger.h"
#include "support/FakeCloud.h"
#include "support/VirtualClock.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::test {

/// How a started request ended.
struct ChatOutcome {
    // Set after any of the three endings below; an exception of another type leaves it false, so
    // finish() then fails its wait.
    bool done = false;
    std::optional<QString> text;
    std::optional<TextProcessingError> error;
    bool cancelled = false;
};

/// FakeCloud on a virtual clock, an audit log in a private folder, the diagnostic lines, and
/// chat clients aimed at FakeCloud in direct ("/v1/chat/completions") or proxy
/// ("/backend/api/chat") mode.
class ChatFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The audit logger is built here rather than as a member initialiser because it needs the
        // temporary folder's path.
        ASSERT_TRUE(m_auditDir.isValid());
        m_audit = std::make_unique<AuditLogger>(m_auditDir.path(), &m_clock);
        // The old sink is kept so that TearDown can put it back and later tests stop writing into
        // m_lines.
        m_previousSink = Diagnostics::setSink([this](const QString& line) { m_lines << line; });
    }
    void TearDown() override { Diagnostics::setSink(m_previousSink); }

    OpenAIChatClient::Options options() {
        OpenAIChatClient::Options o;
        // Both base URLs point at FakeCloud; the backend one sits under /backend/ so proxy
        // requests reach their own routes.
        o.openAIBaseURL = m_cloud.url(QStringLiteral("/"));
        o.backendBaseURL = m_cloud.url(QStringLiteral("/backend/"));
        o.appVersion = QStringLiteral("2.5.1");
        o.clock = &m_clock;
        o.audit = m_audit.get();
        return o;
    }

    // The credential is captured by value and handed out by the provider coroutine; passing
    // std::nullopt gives a client with no credential.
    std::unique_ptr<OpenAIChatClient>
    makeClient(bool useProxy, std::optional<QString> credential = QStringLiteral("sk-test-key")) {
        return std::make_unique<OpenAIChatClient>(
            [credential]() -> QCoro::Task<std::optional<QString>> { co_return credential; }, useProxy,
            options());
    }

    // The three endings are kept apart, so a test can tell a failed request from a cancelled one.
    static QCoro::Task<> collect(QCoro::Task<QString> task, std::shared_ptr<ChatOutcome> into) {
        try {
            into->text = co_await std::move(task);
        } catch (const TextProcessingError& error) {
            into->error = error;
        } catch (const Cancelled&) {
            into->cancelled = true;
        }
        into->done = true;
    }

    std::shared_ptr<ChatOutcome> start(QCoro::Task<QString> task) {
        auto outcome = std::make_shared<ChatOutcome>();
        collect(std::move(task), outcome);
        return outcome;
    }

    /// Runs `task` to its end on real time (FakeCloud answers without delay).
    ChatOutcome finish(QCoro::Task<QString> task) {
        // Spins the event loop for up to 5000ms of real time while the virtual clock stays put;
        // the outcome is returned even if the wait ran out.
        auto outcome = start(std::move(task));
        EXPECT_TRUE(QTest::qWaitFor([&]() { return outcome->done; }, 5000));
        return *outcome;
    }

    /// A chat-completions answer with `content` and, when given, its usage.
    static FakeAnswer reply(const QString& content, std::optional<std::pair<int, int>> usage = std::nullopt) {
        // Builds one assistant choice; usage, when given, is (prompt_tokens, completion_tokens),
        // so {300, 8} means 300 prompt and 8 completion tokens.
        QJsonObject body{
            {QStringLiteral("choices"),
             QJsonArray{QJsonObject{{QStringLiteral("message"),
                                     QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                 {QStringLiteral("content"), content}}}}}}};
        if (usage) {
            body.insert(QStringLiteral("usage"),
                        QJsonObject{{QStringLiteral("prompt_tokens"), usage->first},
                                    {QStringLiteral("completion_tokens"), usage->second}});
        }
        return FakeAnswer::json(200, body);
    }

    /// The audit log's raw text once everything queued is written.
    QByteArray auditText() {
        // Flushing first puts queued entries on disk; a file that cannot be opened reads as empty.
        EXPECT_TRUE(m_audit->flush());
        QFile file(m_audit->logFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    QList<AuditLogEntry> auditEntries() {
        QList<AuditLogEntry> entries;
        // One JSON entry per line; empty pieces, such as the one after the final line feed, are
        // skipped, and a line that does not parse fails the test and is left out.
        for (const QByteArray& line : auditText().split('\n')) {
            if (line.isEmpty())
                continue;
            const auto entry = AuditLogEntry::fromJson(line);
            EXPECT_TRUE(entry.has_value()) << line.constData();
            if (entry)
                entries << *entry;
        }
        return entries;
    }

    /// Diagnostic lines that begin with "[PERF] AI cleanup: ".
    QStringList perfLines() const {
        QStringList lines;
        for (const QString& line : m_lines) {
            if (line.startsWith(QStringLiteral("[PERF] AI cleanup: ")))
                lines << line;
        }
        return lines;
    }

    // Declared before m_cloud, which is built with its address, because members initialise in
    // declaration order.
    VirtualClock m_clock;
    FakeCloud m_cloud{&m_clock};
    QTemporaryDir m_auditDir;
    std::unique_ptr<AuditLogger> m_audit;
    QStringList m_lines;
    Diagnostics::Sink m_previousSink;
};

} // namespace quorvel::test
