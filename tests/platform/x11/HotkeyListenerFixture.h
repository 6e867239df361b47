#pragma once
// The shortcut listener against a real X server: keys typed on the server's own keyboard device,
// a text field of this process in front, and the application's own synthesized chords.
#include "platform/x11/SynthesizedKeyLedger.h"
#include "platform/x11/X11EventTap.h"
#include "system/HotkeyManager.h"

#include "support/XKeyboard.h"
#include "support/XMouse.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::test {

using Delivery = std::pair<HotkeyAction, HotkeyEventType>;
using Deliveries = std::vector<Delivery>;

inline Delivery D(HotkeyAction action) {
    return {action, HotkeyEventType::down};
}
inline Delivery U(HotkeyAction action) {
    return {action, HotkeyEventType::up};
}
inline Delivery A(HotkeyAction action) {
    return {action, HotkeyEventType::abandoned};
}
constexpr auto ptt = HotkeyAction::pushToTalk;

class RecordingField : public QLineEdit {
public:
    struct Press {
        int key;
        QString text;
        quint32 scanCode;
        Qt::KeyboardModifiers modifiers;
    };
    std::vector<Press> presses;

    bool sawKey(int key) const {
        return std::any_of(presses.begin(), presses.end(), [key](const Press& p) { return p.key == key; });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        presses.push_back({event->key(), event->text(), event->nativeScanCode(), event->modifiers()});
        QLineEdit::keyPressEvent(event);
    }
};

class HotkeyListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(keyboard.isValid()) << "needs an Xvfb display with its keyboard device";
        field.resize(320, 40);
        field.show();
        field.activateWindow();
        // The window manager may still be catching up with an earlier test's keys: after one that
        // switched between the keyboard devices many times it was seen reloading its keyboard
        // for seconds.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&field, patienceMs));
        field.setFocus();
        manager.setOnAction([this](HotkeyAction action, HotkeyEventType type) {
            deliveries.push_back({action, type});
        });
        start(HotkeyBindingStore::defaults());
    }

    void start(const HotkeyBindingStore& store) {
        QSignalSpy applied(&manager, &HotkeyManager::bindingsApplied);
        manager.updateBindings(store);
        ASSERT_TRUE(manager.start()) << manager.unavailableReason().toStdString();
        ASSERT_TRUE(applied.wait(5000));
    }

    void apply(const HotkeyBindingStore& store) {
        QSignalSpy applied(&manager, &HotkeyManager::bindingsApplied);
        manager.updateBindings(store);
        ASSERT_TRUE(applied.wait(5000));
    }

    // How long a wait for something that must come may last, on a loaded machine; a wait ends
    // as soon as what it waits for is there.
    static constexpr int patienceMs = 30000;

    // Holds a key, or leaves time between keys, for as long as the case needs; never a wait for
    // something to arrive.
    static void pause(int ms) { QTest::qWait(ms); }

    // Waits until the listener has taken in every event the server handled before this call and
    // what it delivered for them has arrived; answers the user's input count then.
    quint64 settle() {
        auto count = std::make_shared<std::optional<quint64>>();
        manager.syncUserInput([count](quint64 c) { *count = c; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return count->has_value(); }, patienceMs))
            << "the listener never caught up";
        return count->value_or(0);
    }

    // Waits until `count` deliveries arrived, then until the listener has caught up with every
    // key sent so far, so that extra ones would show.
    void waitForDeliveries(std::size_t count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return deliveries.size() >= count; }, patienceMs))
            << "only " << deliveries.size() << " of " << count << " deliveries arrived";
        settle();
    }

    // Waits until the field shows at least `length` characters.
    bool waitForFieldText(int length = 1) {
        return QTest::qWaitFor([&] { return field.text().size() >= length; }, patienceMs);
    }

    // Taps a key that neither the field nor a shortcut acts on, and waits until the field got it:
    // the field has then had every key the server sent it before. Not while a key is held (with
    // it, the tap would make a chord).
    void settleField() {
        const auto marks = [this] {
            return std::count_if(field.presses.begin(), field.presses.end(),
                                 [](const auto& press) { return press.key == Qt::Key_F12; });
        };
        const auto before = marks();
        keyboard.press("F12");
        keyboard.release("F12");
        EXPECT_TRUE(QTest::qWaitFor([&] { return marks() > before; }, patienceMs))
            << "the field never got the marking key";
    }

    void reset() {
        deliveries.clear();
        field.presses.clear();
        field.clear();
    }

    XKeyboard keyboard;
    XMouse pointer;
    RecordingField field;
    // The listener and our own synthesizer share what the synthesizer sends, as in the program.
    std::shared_ptr<SynthesizedKeyLedger> ledger = std::make_shared<SynthesizedKeyLedger>();
    std::unique_ptr<X11EventTap> ownedTap = std::make_unique<X11EventTap>(ledger);
    X11EventTap* tap = ownedTap.get();
    HotkeyManager manager{std::move(ownedTap)};
    Deliveries deliveries;
};

} // namespace quorvel::test
