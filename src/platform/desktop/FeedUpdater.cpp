/*
 * Opens a configured update feed in the browser, or otherwise says that updates come from the
 * package manager. The constructor checks the feed URL once, and checkForUpdates() only reports
 * what the opener did.
 */
#include "platform/desktop/FeedUpdater.h"

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>

namespace quorvel {

namespace {
bool isUsableFeed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    // A host name that is not an IP literal gives a null address, which is not loopback. So
    // "localhost" is the only name that passes without an address.
    const QHostAddress address(url.host());
    return url.host() == QLatin1String("localhost") || address.isLoopback();
}

bool openWithXdgOpen(const QUrl& url) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !program.isEmpty() && QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
}
} // namespace

FeedUpdater::FeedUpdater(const BundleInfo& info, UrlOpener open)
    : m_open(open ? std::move(open) : UrlOpener(openWithXdgOpen)) {
    if (const std::optional<QString> text = info.stringValue(BundleInfo::updateFeedURLKey)) {
        const QUrl url(text->trimmed(), QUrl::StrictMode);
        if (isUsableFeed(url))
            m_feed = url;
    }
}

QString FeedUpdater::checkForUpdates() {
    if (!m_feed)
        return packageManagerMessage();
    if (!m_open(*m_feed))
        return QStringLiteral("Could not open the update page %1.").arg(m_feed->toString());
    return QStringLiteral("Opened the update page in your browser.");
}

} // namespace quorvel
