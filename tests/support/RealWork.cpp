#include "support/RealWork.h"

#include "support/FakeCloud.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>

namespace quorvel::test {

bool realWorkUnderWay(const QNetworkAccessManager& network, const FakeCloud& cloud) {
    if (QThreadPool::globalInstance()->activeThreadCount() > 0)
        return true;
    // The manager owns its replies until their owners delete them; finished ones wait on nothing.
    qsizetype unfinished = 0;
    for (const QNetworkReply* reply : network.findChildren<QNetworkReply*>())
        unfinished += reply->isFinished() ? 0 : 1;
    return unfinished > cloud.answersHeldBack();
}

} // namespace quorvel::test
