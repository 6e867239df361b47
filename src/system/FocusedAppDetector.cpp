/*
 * Builds a FocusedAppInfo from the window in front. The pid always comes from the window. The
 * identifier and the name come from a matching desktop entry when one is found, and otherwise fall
 * back to the window's class, then its instance.
 */
#include "system/FocusedAppDetector.h"

#include "platform/desktop/DesktopEntryIndex.h"
#include "platform/x11/FrontWindowReader.h"

namespace quorvel {

FocusedAppDetector::FocusedAppDetector(FrontWindowReader* frontWindow, DesktopEntryIndex* desktopEntries)
    : m_frontWindow(frontWindow)
    , m_desktopEntries(desktopEntries) {}

FocusedAppInfo FocusedAppDetector::detectFocusedApp() {
    FocusedAppInfo info;
    // A null reader counts as having no window in front, so the defaults come back: no identifier,
    // "Unknown" and pid 0.
    const std::optional<FrontWindowInfo> window = m_frontWindow ? m_frontWindow->frontWindow() : std::nullopt;
    if (!window)
        return info;
    info.processID = static_cast<qint32>(window->processId);
    std::optional<DesktopEntryIndex::Entry> entry;
    if (m_desktopEntries)
        entry = m_desktopEntries->find(window->className, window->classInstance, window->applicationId);
    // The entry's id is used even when its name is empty; in that case the name falls back in the
    // block below.
    if (entry) {
        info.bundleID = entry->id;
        if (!entry->name.isEmpty())
            info.appName = entry->name;
    } else if (!window->className.isEmpty()) {
        info.bundleID = window->className.toLower();
    } else if (!window->classInstance.isEmpty()) {
        info.bundleID = window->classInstance.toLower();
    }
    // Example: an entry with an empty name and a className of "Gedit" gives the appName "Gedit".
    // Without an entry, the same window also gives the bundleID "gedit".
    if (!entry || entry->name.isEmpty()) {
        if (!window->className.isEmpty())
            info.appName = window->className;
        else if (!window->classInstance.isEmpty())
            info.appName = window->classInstance;
    }
    return info;
}

} // namespace quorvel
