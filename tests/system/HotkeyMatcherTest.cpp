/*
 * Drives HotkeyMatcher through scripted sequences of modifier-flag changes, key downs and ups,
 * pointer presses, binding changes and virtual-clock waits. Each step checks the pass or swallow
 * answer for a key event and the event groups delivered during that step. A Harness owns a
 * VirtualClock that fires the matcher's hold timer only when advanced. It records each delivery
 * callback as one group and counts the promotions of modifier-only bindings. Every case runs on a
 * fresh harness and must end with no pressed action, no pending modifier action and no scheduled
 * clock calls.
 */
#include "system/HotkeyMatcher.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <variant>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {
using Event = HotkeyMatcher::Event;
using Groups = std::vector<std::vector<Event>>;
using Disposition = HotkeyMatcher::Disposition;

// Modifier bits and key codes as the bindings use them. For example, control|option (0xC0000) with
// space (49) is the default hands-free shortcut.
constexpr std::uint64_t shift = 0x20000;
constexpr std::uint64_t control = 0x40000;
constexpr std::uint64_t option = 0x80000;
constexpr std::uint64_t command = 0x100000;
constexpr std::uint64_t capsLock = 0x10000;
constexpr std::int64_t keyA = 0, keyV = 9, keyEquals = 24, tab = 48, space = 49, escape = 53, left = 123;

// Short builders for expected deliveries: down, up, and abandoned, which ends an action without an
// up.
Event D(HotkeyAction action) {
    return {action, HotkeyEventType::down};
}
Event U(HotkeyAction action) {
    return {action, HotkeyEventType::up};
}
Event A(HotkeyAction action) {
    return {action, HotkeyEventType::abandoned};
}
constexpr auto ptt = HotkeyAction::pushToTalk;
constexpr auto handsFree = HotkeyAction::handsFree;
constexpr auto cancel = HotkeyAction::cancel;

// One step of a key sequence and what it must produce: the answer for the key event (down/up
// only) and the deliveries it causes, each inner list one unit handed to the main thread.
struct Step {
    // kind selects which matcher entry point the harness calls for this step.
    enum Kind { flags, down, up, wait, rebind, pointer } kind;
    std::int64_t key = 0;
    std::uint64_t value = 0; // flags, or milliseconds for wait
    // Set only for down and up steps. Every other kind must produce no answer.
    std::optional<Disposition> answer;
    // Compared only with the groups delivered during this step, because the harness clears them
    // before each step.
    Groups delivered;
};
// Each builder fills only the fields its kind reads, which keeps the case tables short.
Step Flags(std::uint64_t held, Groups delivered = {}) {
    return {Step::flags, 0, held, {}, delivered};
}
Step Down(std::int64_t key, std::uint64_t held, Disposition answer, Groups delivered = {}) {
    return {Step::down, key, held, answer, delivered};
}
Step Up(std::int64_t key, Disposition answer, Groups delivered = {}) {
    return {Step::up, key, 0, answer, delivered};
}
Step Wait(std::uint64_t ms, Groups delivered = {}) {
    return {Step::wait, 0, ms, {}, delivered};
}
Step Rebind(Groups delivered = {}) {
    return {Step::rebind, 0, 0, {}, delivered};
}
// A pointer button press or a scroll step with these modifiers held.
Step Click(std::uint64_t held, Groups delivered = {}) {
    return {Step::pointer, 0, held, {}, delivered};
}
constexpr auto pass = Disposition::pass;
constexpr auto swallow = Disposition::swallow;

struct Case {
    const char* name;
    std::vector<Step> steps;
    int promotions; // modifier-only promotions by the hold timer
};

class Harness {
public:
    // Uses the default bindings unless a test passes its own store.
    explicit Harness(const HotkeyBindingStore& store = HotkeyBindingStore::defaults()) {
        matcher.setActiveBindings(HotkeyMatcher::activeBindingsOf(store));
    }

    void run(const Case& c) {
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << c.name << ", step " << i);
            const Step& step = c.steps[i];
            // Clearing here ties each delivery to the step that caused it.
            groups.clear();
            std::optional<Disposition> answer;
            switch (step.kind) {
            case Step::flags:
                matcher.flagsChanged(step.value);
                break;
            case Step::down:
                answer = matcher.keyDown(step.key, step.value);
                break;
            case Step::up:
                answer = matcher.keyUp(step.key);
                break;
            case Step::wait:
                // Timers fire only when the virtual clock advances, so promotions and their
                // deliveries show up under wait steps.
                clock.advance(std::chrono::milliseconds(step.value));
                break;
            case Step::rebind:
                // Installs the default bindings again. The cases show that this ends a held action
                // with an up, and drops a pending hold without any delivery.
                matcher.setActiveBindings(HotkeyMatcher::activeBindingsOf(HotkeyBindingStore::defaults()));
                break;
            case Step::pointer:
                matcher.pointerPressed(step.value);
                break;
            }
            // answer stays empty for flags, wait, rebind and pointer steps, so those steps must
            // expect none.
            EXPECT_EQ(answer, step.answer);
            EXPECT_EQ(groups, step.delivered);
        }
        EXPECT_EQ(promotions, c.promotions) << c.name;
    }

    test::VirtualClock clock;
    Groups groups;
    int promotions = 0;
    // The first callback stores each delivered batch as one group. The second counts promotions,
    // which happen when the hold timer fires a modifier-only binding.
    HotkeyMatcher matcher{&clock, [this](std::vector<Event> events) { groups.push_back(events); },
                          [this](HotkeyAction) { ++promotions; }};
};
// Each case on a fresh matcher with the default bindings; each ends with nothing held or pending.
void runToRest(const std::vector<Case>& cases,
               const HotkeyBindingStore& store = HotkeyBindingStore::defaults()) {
    for (const Case& c : cases) {
        Harness harness(store);
        harness.run(c);
        // Every case must leave the matcher idle and the clock empty, so a leftover timer or stuck
        // press fails here.
        EXPECT_EQ(harness.matcher.pressedAction(), std::nullopt) << c.name;
        EXPECT_EQ(harness.matcher.pendingModifierAction(), std::nullopt) << c.name;
        EXPECT_EQ(harness.clock.pendingCalls(), 0u) << c.name;
    }
}
} // namespace

TEST(HotkeyMatcherTest, KeySequencesOnTheDefaultBindings) {
    // The first case shows the boundary: at 149 ms nothing is delivered, and the extra 1 ms
    // reaches 150 ms and delivers the down. In the third case the final lone option was part of a
    // chord, so it does not arm push-to-talk again.
    const std::vector<Case> cases{
        {"option held alone is promoted after 150 ms",
         {Flags(option), Wait(149), Wait(1, {{D(ptt)}}), Wait(1000), Flags(0, {{U(ptt)}})},
         1},
        {"option tapped within 150 ms delivers nothing", {Flags(option), Wait(100), Flags(0), Wait(500)}, 0},
        {"control+option+space is hands-free and space is swallowed; control let go first arms nothing",
         {Flags(option), Wait(50), Flags(control | option),
          Down(space, control | option, swallow, {{D(handsFree)}}), Wait(500),
          Up(space, swallow, {{U(handsFree)}}), Flags(option), Wait(500), Flags(0)},
         0},
        {"repeats of the held key are swallowed; releasing option first releases the action",
         {Flags(control | option), Down(space, control | option, swallow, {{D(handsFree)}}),
          Down(space, control | option, swallow), Down(space, control | option, swallow),
          Flags(control, {{U(handsFree)}}), Up(space, pass), Flags(0)},
         0},
        {"escape alone cancels and reaches the application",
         {Down(escape, 0, pass, {{D(cancel)}}), Up(escape, pass, {{U(cancel)}})},
         0},
        {"command option V is swallowed",
         {Flags(command), Flags(command | option),
          Down(keyV, command | option, swallow, {{D(HotkeyAction::pasteLastTranscript)}}),
          Up(keyV, swallow, {{U(HotkeyAction::pasteLastTranscript)}}), Flags(command), Flags(0)},
         0},
        {"a key shortcut ends when its modifier goes; its key-up then passes",
         {Flags(option), Down(keyEquals, option, swallow, {{D(HotkeyAction::commandMode)}}),
          Flags(0, {{U(HotkeyAction::commandMode)}}), Up(keyEquals, pass)},
         0},
        {"another shortcut's key while one is held passes and starts nothing",
         {Flags(option), Down(keyEquals, option, swallow, {{D(HotkeyAction::commandMode)}}),
          Flags(control | option), Down(space, control | option, pass), Up(space, pass),
          Up(keyEquals, swallow, {{U(HotkeyAction::commandMode)}}), Flags(option), Wait(500), Flags(0)},
         0},
        {"caps lock and bits outside the four modifiers are ignored",
         {Flags(option | capsLock | 0x100), Wait(150, {{D(ptt)}}), Flags(capsLock, {{U(ptt)}})},
         1},
        {"new bindings while push-to-talk is held deliver its up",
         {Flags(option), Wait(150, {{D(ptt)}}), Rebind({{U(ptt)}}), Flags(0), Wait(500)},
         1},
        {"new bindings during the hold forget it without a delivery",
         {Flags(option), Wait(50), Rebind(), Wait(500), Flags(0)},
         0},
        {"new bindings while a key shortcut is held release it; its key-up then passes",
         {Flags(control | option), Down(space, control | option, swallow, {{D(handsFree)}}),
          Rebind({{U(handsFree)}}), Up(space, pass), Flags(0)},
         0},
    };
    runToRest(cases);
}

// A key typed while the push-to-talk modifier is held is a chord for the front application
// (Alt+Tab, Alt+Left, Alt+F4, a menu mnemonic), never a dictation.
TEST(HotkeyMatcherTest, KeysTypedWithThePushToTalkModifierAreChords) {
    // Before promotion, any key drops the pending hold and delivers nothing. After promotion, a
    // non-shortcut key abandons push-to-talk. Escape after promotion delivers only cancel, without
    // an abandon, and the later release of option delivers no up. A shortcut key after promotion
    // abandons push-to-talk and starts its own action in the same group.
    const std::vector<Case> cases{
        {"alt+tab 30 ms into the hold drops it: nothing is delivered, tab passes",
         {Flags(option), Wait(30), Down(tab, option, pass), Wait(500), Down(tab, option, pass), Up(tab, pass),
          Flags(0), Wait(500)},
         0},
        {"a key 149 ms into the hold still drops it",
         {Flags(option), Wait(149), Down(keyA, option, pass), Up(keyA, pass), Wait(10), Flags(0)},
         0},
        {"a key at 150 ms, after the promotion, abandons push-to-talk without an up",
         {Flags(option), Wait(150, {{D(ptt)}}), Down(keyA, option, pass, {{A(ptt)}}), Up(keyA, pass),
          Flags(0)},
         1},
        {"alt+left 500 ms after alt abandons push-to-talk; repeats and the release deliver nothing",
         {Flags(option), Wait(150, {{D(ptt)}}), Wait(350), Down(left, option, pass, {{A(ptt)}}),
          Down(left, option, pass), Up(left, pass), Wait(500), Flags(0)},
         1},
        {"escape during the hold drops it; after the promotion it cancels once",
         {Flags(option), Wait(30), Down(escape, option, pass), Up(escape, pass), Flags(0), Flags(option),
          Wait(500, {{D(ptt)}}), Down(escape, option, pass, {{D(cancel)}}), Up(escape, pass), Flags(0)},
         1},
        {"a walk with alt+tab and alt+shift+tab arms no new hold until alt is released",
         {Flags(option), Wait(30), Down(tab, option, pass), Up(tab, pass), Flags(option | shift),
          Down(tab, option | shift, pass), Up(tab, pass), Flags(option), Wait(500), Down(tab, option, pass),
          Up(tab, pass), Flags(0), Flags(option), Wait(150, {{D(ptt)}}), Flags(0, {{U(ptt)}})},
         1},
        {"the same walk after the promotion: one abandon, then nothing until alt is released",
         {Flags(option), Wait(500, {{D(ptt)}}), Down(tab, option, pass, {{A(ptt)}}), Up(tab, pass),
          Flags(option | shift), Flags(option), Wait(500), Down(tab, option, pass), Flags(0), Wait(500)},
         1},
        {"a shortcut key after the promotion abandons push-to-talk, then starts its own action",
         {Flags(option), Wait(500, {{D(ptt)}}),
          Down(keyEquals, option, swallow, {{A(ptt), D(HotkeyAction::commandMode)}}), Wait(500),
          Up(keyEquals, swallow, {{U(HotkeyAction::commandMode)}}), Flags(0)},
         1},
        {"a shortcut key 30 ms into the hold starts its own action alone",
         {Flags(option), Wait(30), Down(keyEquals, option, swallow, {{D(HotkeyAction::commandMode)}}),
          Wait(500), Up(keyEquals, swallow, {{U(HotkeyAction::commandMode)}}), Flags(0)},
         0},
        {"after a chord, alt used as a shortcut's modifier still works",
         {Flags(option), Wait(30), Down(tab, option, pass), Up(tab, pass),
          Down(keyEquals, option, swallow, {{D(HotkeyAction::commandMode)}}),
          Up(keyEquals, swallow, {{U(HotkeyAction::commandMode)}}), Flags(0)},
         0},
    };
    runToRest(cases);
}

// Alt alone is pressed all day for other reasons: taps open menus, Alt+Shift switches the
// layout, Alt+drag moves windows, Alt+wheel zooms. None of it may start a recording.
TEST(HotkeyMatcherTest, TapsModifiersAndThePointerWithTheModifierAreNoDictation) {
    // Taps shorter than 150 ms and modifier combinations deliver nothing. A shift or a click after
    // promotion abandons push-to-talk once. Nothing arms again until every modifier is released,
    // and then option works again, as the second promotion in the third case shows.
    const std::vector<Case> cases{
        {"three taps of alt, 60 ms each, deliver nothing",
         {Flags(option), Wait(60), Flags(0), Wait(60), Flags(option), Wait(60), Flags(0), Wait(60),
          Flags(option), Wait(60), Flags(0), Wait(500)},
         0},
        {"alt+shift within 120 ms delivers nothing, whichever is released first",
         {Flags(option), Wait(40), Flags(option | shift), Wait(40), Flags(option), Wait(300), Flags(0),
          Flags(option), Wait(30), Flags(option | shift), Wait(30), Flags(shift), Wait(300), Flags(0)},
         0},
        {"shift after the promotion abandons it; nothing re-arms until alt is up, then alt works again",
         {Flags(option), Wait(300, {{D(ptt)}}), Flags(option | shift, {{A(ptt)}}), Flags(option), Wait(500),
          Flags(0), Flags(option), Wait(150, {{D(ptt)}}), Flags(0, {{U(ptt)}})},
         2},
        {"a click 50 ms into the hold (alt+drag) drops it; alt stays a chord until released",
         {Flags(option), Wait(50), Click(option), Wait(2000), Click(option), Flags(0), Wait(500)},
         0},
        {"a click after the promotion abandons push-to-talk once",
         {Flags(option), Wait(300, {{D(ptt)}}), Click(option, {{A(ptt)}}), Click(option), Wait(500),
          Flags(0)},
         1},
        {"a click with no modifier, or before alt, changes nothing",
         {Click(0), Flags(option), Wait(150, {{D(ptt)}}), Flags(0, {{U(ptt)}}), Click(0)},
         1},
        {"a click with control held keeps alt added later from arming",
         {Flags(control), Click(control), Flags(control | option), Flags(option), Wait(500), Flags(0)},
         0},
    };
    runToRest(cases);
}

// Hands-free, paste last transcript and cancel act on their down alone, so a tap of a
// modifier-only binding of theirs still counts; command mode records while held, as push-to-talk.
TEST(HotkeyMatcherTest, ATapCountsOnlyForActionsOfTheDownAlone) {
    // Gives command mode and hands-free modifier-only bindings, to show which actions fire on a
    // tap and which wait for the hold.
    HotkeyBindingStore store = HotkeyBindingStore::defaults();
    const auto modifierOnly = [](std::uint64_t modifiers) {
        return QList<HotkeyConfiguration>{
            {HotkeyConfiguration::modifierOnlyKeyCode, modifiers,
             HotkeyConfiguration::displayString(HotkeyConfiguration::modifierOnlyKeyCode, modifiers)}};
    };
    store.bindings[HotkeyAction::commandMode].configs = modifierOnly(command);
    // The hands-free tap delivers its down and up together as one group when control|option is
    // released.
    store.bindings[handsFree].configs = modifierOnly(control | option);
    runToRest(
        {
            {"a command-mode tap delivers nothing", {Flags(command), Wait(100), Flags(0)}, 0},
            {"a command-mode hold records while held",
             {Flags(command), Wait(150, {{D(HotkeyAction::commandMode)}}),
              Flags(0, {{U(HotkeyAction::commandMode)}})},
             1},
            {"a hands-free tap toggles",
             {Flags(control), Flags(control | option), Wait(100),
              Flags(control, {{D(handsFree), U(handsFree)}}), Flags(0)},
             0},
            {"control added to a pending alt arms hands-free instead",
             {Flags(option), Wait(50), Flags(option | control), Wait(149), Wait(1, {{D(handsFree)}}),
              Flags(option, {{U(handsFree)}}), Flags(0)},
             1},
        },
        store);
}

// A disabled binding is absent from the active set, and a binding with no configurations never
// matches. The modifier-only push-to-talk binding is still found.
TEST(HotkeyMatcherTest, DisabledBindingsAndEmptyConfigurationsNeverMatch) {
    HotkeyBindingStore store = HotkeyBindingStore::defaults();
    store.bindings[HotkeyAction::handsFree].isEnabled = false;
    store.bindings[HotkeyAction::commandMode].configs.clear();
    Harness harness(store);
    EXPECT_EQ(harness.matcher.activeBindings().count(HotkeyAction::handsFree), 0u);
    EXPECT_EQ(harness.matcher.matchAction(space, control | option), std::nullopt);
    EXPECT_EQ(harness.matcher.matchAction(keyEquals, option), std::nullopt);
    EXPECT_EQ(harness.matcher.matchAction(-1, option), ptt);
    harness.run({"control+option+space starts nothing and passes",
                 {Flags(option), Flags(control | option), Down(space, control | option, pass),
                  Up(space, pass), Flags(option), Wait(500), Flags(0)},
                 0});
}

// Until setActiveBindings is called nothing matches: a long option hold delivers nothing and
// escape passes.
TEST(HotkeyMatcherTest, NothingMatchesBeforeBindingsAreGiven) {
    test::VirtualClock clock;
    int deliveries = 0;
    HotkeyMatcher matcher(&clock, [&](std::vector<Event>) { ++deliveries; });
    matcher.flagsChanged(option);
    clock.advance(500ms);
    EXPECT_EQ(matcher.keyDown(escape, 0), Disposition::pass);
    EXPECT_EQ(deliveries, 0);
}

// Pins the hold delay that the 149 ms and 150 ms boundaries in the cases rely on.
TEST(HotkeyMatcherTest, HoldDelayIs150Milliseconds) {
    EXPECT_EQ(HotkeyMatcher::modifierHoldDelay, 150ms);
}
