#include "system/WayWait.h"

#include "base/ComponentLog.h"
#include "base/Sleep.h"

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("insertion", "WayWait: ");
    return instance;
}
} // namespace

QCoro::Task<KeySynthesizer::Hindrance> WayWait::clear(Clock* clock,
                                                      std::function<KeySynthesizer::Hindrance()> look,
                                                      std::function<bool()> goOn,
                                                      Clock::TimePoint since) const {
    using Hindrance = KeySynthesizer::Hindrance;
    const WayWait bounds = *this;
    Hindrance said = Hindrance::none;
    for (;;) {
        const Hindrance hindrance = look();
        if (hindrance == Hindrance::none || !goOn())
            co_return hindrance;
        // A finger resting on a key is the user's as much as a switcher's grab is.
        const std::chrono::milliseconds bound =
            hindrance == Hindrance::buttonDown ? bounds.dragWait : bounds.grabWait;
        if (clock->now() - since >= bound)
            co_return hindrance;
        if (hindrance != said) {
            said = hindrance;
            log().info(hindrance == Hindrance::keyboardGrabbed
                           ? QStringLiteral("The keyboard is held (another program, or a popup of the window "
                                            "in front); waiting for it to let go")
                       : hindrance == Hindrance::buttonDown
                           ? QStringLiteral("A mouse button is down; waiting for it to come up")
                           : QStringLiteral("A key to be pressed is held down; waiting for it to come up"));
        }
        co_await sleepFor(clock, bounds.poll);
        if (!goOn())
            co_return hindrance;
    }
}

} // namespace quorvel
