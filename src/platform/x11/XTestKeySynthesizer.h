#pragma once

#include "platform/x11/KeySynthesizer.h"

#include <QStringList>

#include <memory>

namespace quorvel {

class SynthesizedKeyLedger;
class UserInputHold;
class X11KeyHolders;

/// KeySynthesizer over the XTest extension, on a Display connection of its own (main thread).
/// The front window's WM_CLASS (instance or class, compared in lower case) decides whether it is
/// a terminal emulator. Every key event it sends is written down in `ledger` first, so the key
/// listener sharing that ledger ignores it (without one it keeps a ledger of its own); the
/// modifiers it lets go of for its keys, and the XKB group and locks, are put back by the key
/// holders.
class XTestKeySynthesizer final : public KeySynthesizer {
public:
    explicit XTestKeySynthesizer(std::shared_ptr<SynthesizedKeyLedger> ledger = {},
                                 QStringList terminalClasses = defaultTerminalClasses(),
                                 QStringList primaryPasteClasses = defaultPrimaryPasteClasses());
    /// The same with the key holders the hold of the user's input shares (and their ledger).
    explicit XTestKeySynthesizer(std::shared_ptr<X11KeyHolders> holders,
                                 QStringList terminalClasses = defaultTerminalClasses(),
                                 QStringList primaryPasteClasses = defaultPrimaryPasteClasses());
    ~XTestKeySynthesizer() override;

    bool isAvailable() const override;
    QString unavailableReason() const override;

    PasteSource pasteSource() const override;
    Hindrance hindrance() override;
    Hindrance typingHindrance(const QString& text) override;
    Hindrance selectionHindrance() override;
    bool frontHoldsKeyboard() override;
    Result paste() override;
    Result undo() override;
    Result copy() override;
    Result selectBackward(int characters) override;
    Result collapseSelection() override;
    Result typeText(const QString& text) override;
    bool holdUserInput() override;
    void releaseUserInput() override;

    /// Holds the user's keys and clicks back while each chord or text is sent (not owned; may be
    /// null), so a key the user types at that moment never joins ours: an x typed during Ctrl+V
    /// would arrive as Ctrl+X. Inside a hold the caller already made, nothing more is held.
    void setInputHold(UserInputHold* hold);

    /// Whether the window in front is one of the terminal emulators.
    bool frontIsTerminal() const;
    /// Whether the window in front is a terminal that pastes only PRIMARY, with Shift+Insert.
    bool frontPastesPrimary() const;

    /// WM_CLASS names (lower case) of common terminal emulators.
    static QStringList defaultTerminalClasses();
    /// WM_CLASS names (lower case) of terminals that have no clipboard paste key by default and
    /// paste the PRIMARY selection on Shift+Insert.
    static QStringList defaultPrimaryPasteClasses();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quorvel
