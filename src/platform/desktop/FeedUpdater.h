#pragma once

#include "platform/BundleInfo.h"
#include "platform/Updater.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quorvel {

/// Updater for a build that names an update feed ("UPDATE_FEED_URL" of BundleInfo): a check
/// opens the feed's page in the user's browser. Builds without a feed (the usual case: the
/// program comes from a package) say that updates come from the package manager. Only an https
/// feed (or http on a loopback host) is opened. Main thread.
class FeedUpdater final : public Updater {
public:
    /// Opens a URL outside the program; false when it could not.
    using UrlOpener = std::function<bool(const QUrl&)>;

    /// `open` empty: `xdg-open`, started detached.
    explicit FeedUpdater(const BundleInfo& info = BundleInfo::main(), UrlOpener open = {});

    QString checkForUpdates() override;

    /// The feed this build checks, when it names a usable one.
    std::optional<QUrl> feedURL() const { return m_feed; }

    static QString packageManagerMessage() {
        return QStringLiteral("Updates for Quorvel come from the package manager that installed it.");
    }

private:
    std::optional<QUrl> m_feed;
    UrlOpener m_open;
};

} // namespace quorvel
