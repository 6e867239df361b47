#pragma once

class QNetworkAccessManager;

namespace quorvel::test {

class FakeCloud;

/// Whether the program still waits on work that runs in real time beside a VirtualClock: a reply
/// of `network` that `cloud` is not holding back on that clock (its request still on the way to
/// FakeCloud, or the answer on the way back through Qt's network thread), or a task on the global
/// thread pool. Main thread.
bool realWorkUnderWay(const QNetworkAccessManager& network, const FakeCloud& cloud);

} // namespace quorvel::test
