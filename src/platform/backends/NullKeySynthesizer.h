#pragma once

#include "platform/x11/KeySynthesizer.h"

namespace quorvel {

/// The key synthesizer of a session where nothing can be typed into other applications: every
/// chord is `unavailable`, and unavailableReason() says why.
class NullKeySynthesizer final : public KeySynthesizer {
public:
    explicit NullKeySynthesizer(QString reason);

    bool isAvailable() const override { return false; }
    QString unavailableReason() const override { return m_reason; }
    Result paste() override;
    Result undo() override;
    Result copy() override;

private:
    QString m_reason;
};

} // namespace quorvel
