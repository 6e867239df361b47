#pragma once

// Stand-ins for the window system in unit tests (no display there): the key synthesizer records
// what it typed, the front window and the selection owner are what the test says.

#include "platform/x11/ClipboardRequestWatcher.h"
#include "platform/x11/FrontWindowReader.h"
#include "platform/x11/KeySynthesizer.h"
#include "platform/x11/SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>

#include <functional>
#include <map>
#include <mutex>

namespace quorvel::test {

class RecordingKeySynthesizer final : public KeySynthesizer {
public:
    struct Stroke {
        QString operation;     ///< "paste", "undo", "copy"
        QString clipboardText; ///< the clipboard's text when it was typed
    };

    std::vector<Stroke> strokes;
    QStringList typedTexts;
    Result result = Result::sent;
    std::function<void()> onCopy;

    /// What the way to the window in front looks like.
    Hindrance hindranceNow = Hindrance::none;

    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return {}; }
    Hindrance hindrance() override { return hindranceNow; }
    Hindrance typingHindrance(const QString&) override { return hindranceNow; }
    /// Whether a popup of the front program holds the keyboard.
    bool frontHolds = false;
    bool frontHoldsKeyboard() override { return frontHolds; }
    Result paste() override { return record(QStringLiteral("paste")); }
    Result undo() override { return record(QStringLiteral("undo")); }
    Result copy() override {
        const Result typed = record(QStringLiteral("copy"));
        if (typed == Result::sent && onCopy)
            onCopy();
        return typed;
    }
    Result typeText(const QString& text) override {
        typedTexts << text;
        return record(QStringLiteral("type"));
    }
    /// The user's input can be held back (`canHoldInput`), and is held now (`inputHeld`).
    bool canHoldInput = false;
    bool inputHeld = false;
    bool holdUserInput() override {
        if (!canHoldInput || inputHeld)
            return false;
        inputHeld = true;
        return true;
    }
    void releaseUserInput() override { inputHeld = false; }

    QStringList operations() const {
        QStringList out;
        for (const Stroke& stroke : strokes)
            out.append(stroke.operation);
        return out;
    }

private:
    Result record(const QString& operation) {
        strokes.push_back({operation, QGuiApplication::clipboard()->text()});
        return result;
    }
};

class FixedFrontWindow final : public FrontWindowReader {
public:
    std::optional<FrontWindowInfo> window;
    std::optional<FrontWindowInfo> frontWindow() override { return window; }
};

class ManualRequestWatcher final : public ClipboardRequestWatcher {
public:
    bool isActive() const override { return true; }
    void request(qint64 pid, const QString& target = QStringLiteral("UTF8_STRING"), quint64 time = 1000) {
        Q_EMIT dataRequested(pid, target, time);
    }
};

class FixedSelections final : public SelectionReader {
public:
    std::map<Selection, qint64> owners;
    Contents clipboard; ///< what a snapshot reads

    /// What a text read gives; texts are read on a pool thread.
    void setText(Selection selection, const QString& text) {
        const std::lock_guard lock(m_mutex);
        m_texts[selection] = text;
    }

    std::optional<qint64> ownerProcessId(Selection selection) override {
        const auto it = owners.find(selection);
        return it == owners.end() ? std::nullopt : std::optional<qint64>(it->second);
    }
    Contents readAll(Selection, const ReadBounds&) override { return clipboard; }
    std::optional<QString> readText(Selection selection, std::chrono::milliseconds) override {
        const std::lock_guard lock(m_mutex);
        const auto it = m_texts.find(selection);
        return it == m_texts.end() ? std::nullopt : std::optional<QString>(it->second);
    }

private:
    std::mutex m_mutex;
    std::map<Selection, QString> m_texts;
};

} // namespace quorvel::test
