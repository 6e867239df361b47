#include "app/BackgroundSpeechModelCheck.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace quorvel {

BackgroundSpeechModelCheck::BackgroundSpeechModelCheck(std::unique_ptr<SpeechModelCheck> check,
                                                       QObject* parent)
    : QObject(parent)
    , m_check(std::move(check)) {
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_check)
                m_check->cancel();
        });
}

BackgroundSpeechModelCheck::~BackgroundSpeechModelCheck() {
    // The application waits for the thread pool when it ends: a trial load still running must
    // not hold the quit.
    if (m_check)
        m_check->cancel();
}

bool BackgroundSpeechModelCheck::modelLoads() {
    // A model that loaded once stays loadable; only a failed or unknown answer is checked again.
    if (m_checking || !m_check || (m_known && m_loads))
        return m_loads;
    m_checking = true;
    QPointer<BackgroundSpeechModelCheck> self(this);
    // The inner check is shared, so a check still running when we go away has what it needs.
    QThreadPool::globalInstance()->start([check = m_check, self] {
        const bool loads = check->modelLoads();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, loads] {
                if (!self)
                    return;
                self->m_checking = false;
                const bool changed = !self->m_known || self->m_loads != loads;
                self->m_known = true;
                self->m_loads = loads;
                if (changed && self->m_answered)
                    self->m_answered(loads);
            },
            Qt::QueuedConnection);
    });
    return m_loads;
}

} // namespace quorvel
