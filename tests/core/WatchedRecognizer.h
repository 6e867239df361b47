#pragma once

#include "platform/speech/SpeechRecognizer.h"

#include <memory>

namespace quorvel::test {

/// A recognizer passed through to a real one, telling whether a recognition is under way: its
/// worker runs in real time, which a driver of the virtual clock lets end before time moves on.
class WatchedRecognizer final : public SpeechRecognizer {
public:
    explicit WatchedRecognizer(std::shared_ptr<SpeechRecognizer> real)
        : m_real(std::move(real)) {}

    bool isRecognizing() const { return *m_running > 0; }

    bool supportsLocale(const QString& localeIdentifier) const override {
        return m_real->supportsLocale(localeIdentifier);
    }
    bool isAvailable() const override { return m_real->isAvailable(); }
    QCoro::Task<QString> recognizeFile(QString path, QString localeIdentifier, CancelToken cancel) override {
        // The count outlives this object if the recognition does.
        const std::shared_ptr<int> running = m_running;
        ++*running;
        struct Ended {
            std::shared_ptr<int> running;
            ~Ended() { --*running; }
        } ended{running};
        // The task is made in a statement of its own: g++ 12 destroys by-value arguments built
        // inside a co_await expression twice.
        auto recognition =
            m_real->recognizeFile(std::move(path), std::move(localeIdentifier), std::move(cancel));
        QString text = co_await std::move(recognition);
        co_return text;
    }

private:
    std::shared_ptr<SpeechRecognizer> m_real;
    std::shared_ptr<int> m_running = std::make_shared<int>(0);
};

} // namespace quorvel::test
