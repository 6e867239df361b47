#pragma once

#include "base/CancelToken.h"
#include "base/Diagnostics.h"
#include "base/ResumeOnce.h"
#include "platform/UserDefaults.h"
#include "platform/net/NetworkError.h"
#include "speech/engines/RealtimeTranscriptionEngine.h"
#include "speech/engines/TranscriptionError.h"
#include "support/FakeCloud.h"
#include "support/VirtualClock.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace quorvel::test {

inline const QString kRealtimePath = QStringLiteral("/v1/realtime");
inline const QString kAppendType = QStringLiteral("input_audio_buffer.append");
inline const QString kCommitType = QStringLiteral("input_audio_buffer.commit");

/// How an engine call ended: its text, or the name of its error.
struct Outcome {
    bool done = false;
    QString text;
    /// "" on success; "cancelled", "network", a TranscriptionError case such as "timeout", or
    /// "apiError(<code>): <body>" / "networkError: <description>".
    QString error;
};

inline QString errorName(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return QStringLiteral("cancelled");
    } catch (const NetworkError&) {
        return QStringLiteral("network");
    } catch (const TranscriptionError& e) {
        using Code = TranscriptionError::Code;
        switch (e.code()) {
        case Code::networkError:
            return QStringLiteral("networkError: ") + e.detail();
        case Code::apiError:
            return QStringLiteral("apiError(%1): %2").arg(e.statusCode()).arg(e.detail());
        case Code::noAudioFile:
            return QStringLiteral("noAudioFile");
        case Code::apiKeyMissing:
            return QStringLiteral("apiKeyMissing");
        case Code::invalidResponse:
            return QStringLiteral("invalidResponse");
        case Code::engineUnavailable:
            return QStringLiteral("engineUnavailable");
        case Code::timeout:
            return QStringLiteral("timeout");
        case Code::upgradeRequired:
            return QStringLiteral("upgradeRequired");
        }
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("unknown");
}

inline QCoro::Task<> collect(QCoro::Task<QString> task, std::shared_ptr<Outcome> into) {
    try {
        into->text = co_await std::move(task);
    } catch (...) {
        into->error = errorName(std::current_exception());
    }
    into->done = true;
}

inline QCoro::Task<> collectVoid(QCoro::Task<> task, std::shared_ptr<Outcome> into) {
    try {
        co_await std::move(task);
    } catch (...) {
        into->error = errorName(std::current_exception());
    }
    into->done = true;
}

inline std::shared_ptr<Outcome> run(QCoro::Task<QString> task) {
    auto outcome = std::make_shared<Outcome>();
    collect(std::move(task), outcome);
    return outcome;
}

inline std::shared_ptr<Outcome> run(QCoro::Task<> task) {
    auto outcome = std::make_shared<Outcome>();
    collectVoid(std::move(task), outcome);
    return outcome;
}

inline bool finishes(const std::shared_ptr<Outcome>& outcome, int timeoutMs = 5000) {
    return QTest::qWaitFor([&]() { return outcome->done; }, timeoutMs);
}

/// The token provider of a test: gives `token`, optionally only once the test opens `gate`.
struct TokenSource {
    std::optional<QString> token = QStringLiteral("sk-test");
    std::optional<ResumeOnce<bool>> gate;
    int calls = 0;

    static QCoro::Task<std::optional<QString>> provide(TokenSource* source) {
        ++source->calls;
        if (source->gate) {
            const ResumeOnce<bool> gate = *source->gate;
            co_await gate;
        }
        // A copy: QCoro moves from a non-const lvalue handed to co_return.
        co_return std::optional<QString>(source->token);
    }
    RealtimeTranscriptionEngine::TokenProvider provider() {
        return [this]() { return provide(this); };
    }
    void hold() { gate.emplace(); }
    void release() {
        if (gate)
            std::exchange(gate, std::nullopt)->resolve(true);
    }
};

/// `frames` frames of 24 kHz mono audio at the constant level `level`: 2 bytes a frame once
/// converted, so 512 frames give 1,024 bytes.
inline AudioBuffer tone(float level, int frames = 512, int rate = 24'000) {
    std::vector<float> samples(size_t(frames), level);
    return AudioBuffer(AudioFormat{rate, 1}, std::span<const float>(samples));
}

inline QList<qint16> samplesOf(const QByteArray& pcm) {
    QList<qint16> samples;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        samples.append(qint16(quint16(quint8(pcm[i])) | (quint16(quint8(pcm[i + 1])) << 8)));
    return samples;
}

/// How many samples of `pcm` lie near `level` (as converted to 16 bits).
inline qsizetype countNear(const QByteArray& pcm, float level) {
    const int expected = int(level * 32768.0f);
    qsizetype count = 0;
    for (qint16 sample : samplesOf(pcm))
        count += std::abs(int(sample) - expected) <= 2 ? 1 : 0;
    return count;
}

/// A FakeCloud realtime endpoint, user defaults, a virtual clock and an engine wired to them.
class RealtimeEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
        previousSink = Diagnostics::setSink([this](const QString& line) { lines.append(line); });
    }
    void TearDown() override {
        engine.reset();
        Diagnostics::setSink(previousSink);
    }

    RealtimeTranscriptionEngine& makeEngine(bool useProxy = false) {
        engine = std::make_unique<RealtimeTranscriptionEngine>(
            tokens.provider(), useProxy, defaults.get(), cloud.url(QStringLiteral("/")),
            cloud.url(QStringLiteral("/backend/")), &clock);
        return *engine;
    }

    /// Starts a dictation's session and waits until it is ready.
    FakeWebSocketConnection& startReady(RealtimeTranscriptionEngine& e) {
        const qsizetype before = realtime.connectionCount();
        auto started = run(e.startSession(AudioFormat{24'000, 1}));
        EXPECT_TRUE(finishes(started));
        EXPECT_EQ(started->error, QString());
        EXPECT_TRUE(realtime.waitForConnections(before + 1));
        return realtime.lastConnection();
    }

    /// The decoded audio of every append frame of `connection`, in order.
    static QList<QByteArray> appended(const FakeWebSocketConnection& connection) {
        QList<QByteArray> chunks;
        for (const WebSocketFrame& frame : connection.framesOfType(kAppendType))
            chunks.append(
                QByteArray::fromBase64(frame.json().value(QStringLiteral("audio")).toString().toLatin1()));
        return chunks;
    }

    static QList<QString> types(const FakeWebSocketConnection& connection) {
        QList<QString> result;
        for (const WebSocketFrame& frame : connection.frames())
            result.append(frame.type());
        return result;
    }

    /// Makes FakeCloud acknowledge every commit as the service does: "input_audio_buffer.committed"
    /// naming the item "item_<n>" (n counting from 1 on each connection).
    void acknowledgeCommitsWithItemIds() {
        realtime.onFrame([counts = std::make_shared<QHash<FakeWebSocketConnection*, int>>()](
                             FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
            if (frame.type() == kCommitType)
                connection.sendText(
                    QJsonObject{{"type", "input_audio_buffer.committed"},
                                {"item_id", QStringLiteral("item_%1").arg(++(*counts)[&connection])}});
        });
    }

    bool hasLine(const QString& prefix) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& l) { return l.startsWith(prefix); });
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    VirtualClock clock;
    FakeCloud cloud{&clock};
    FakeWebSocketEndpoint& realtime = cloud.webSocket(kRealtimePath);
    TokenSource tokens;
    std::unique_ptr<RealtimeTranscriptionEngine> engine;
    QStringList lines;
    Diagnostics::Sink previousSink;
};

} // namespace quorvel::test
