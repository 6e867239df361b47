#pragma once

#include "system/FocusedAppInfo.h"

namespace quorvel {

class DesktopEntryIndex;
class FrontWindowReader;

/// Names the application in front from its window and the installed desktop entries.
/// Main thread. Both collaborators must outlive the detector; either may be null.
class FocusedAppDetector {
public:
    FocusedAppDetector(FrontWindowReader* frontWindow, DesktopEntryIndex* desktopEntries);

    /// Never fails: without a window in front, no identifier, "Unknown" and pid 0.
    FocusedAppInfo detectFocusedApp();

private:
    FrontWindowReader* m_frontWindow;
    DesktopEntryIndex* m_desktopEntries;
};

} // namespace quorvel
