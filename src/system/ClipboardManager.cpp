#include "system/ClipboardManager.h"

#include "platform/x11/SelectionReader.h"

#include "base/ResumeOnce.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QSet>
#include <QThreadPool>

namespace quorvel {

namespace {

struct ChangeCounter {
    quint64 count = 0;
    ChangeCounter() {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, QCoreApplication::instance(),
                         [this](QClipboard::Mode mode) {
                             if (mode == QClipboard::Clipboard)
                                 ++count;
                         });
    }
};

ChangeCounter& changeCounter() {
    static ChangeCounter counter;
    return counter;
}

// Runs `work` on a pool thread and resumes the awaiting coroutine on the main thread with its
// result.
template <typename T> QCoro::Task<T> offMainThread(std::function<T()> work) {
    ResumeOnce<T> done;
    QThreadPool::globalInstance()->start([work = std::move(work), done]() mutable {
        T value = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, value = std::move(value)]() mutable { done.resolve(std::move(value)); },
            Qt::QueuedConnection);
    });
    T value = co_await done;
    co_return value;
}

// X11 names plain text several ways; Qt serves all of them again from one "text/plain".
const QStringList kTextTargets = {QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"),
                                  QStringLiteral("text/plain"),  QStringLiteral("STRING"),
                                  QStringLiteral("TEXT"),        QStringLiteral("COMPOUND_TEXT")};

QList<QPair<QString, QByteArray>> toMimeFormats(const std::vector<SelectionReader::Format>& formats) {
    QList<QPair<QString, QByteArray>> out;
    qsizetype textAt = -1;
    int textRank = static_cast<int>(kTextTargets.size());
    QByteArray text;
    QSet<QString> seen;
    for (const SelectionReader::Format& format : formats) {
        const int rank = static_cast<int>(kTextTargets.indexOf(format.target));
        if (rank >= 0) {
            if (textAt < 0)
                textAt = out.size();
            // COMPOUND_TEXT and TEXT carry encodings we do not decode; they only mark the spot.
            if (rank < textRank && rank <= 3) {
                textRank = rank;
                text = rank == 3 ? QString::fromLatin1(format.data).toUtf8() : format.data;
            }
            continue;
        }
        if (seen.contains(format.target))
            continue;
        seen.insert(format.target);
        out.append({format.target, format.data});
    }
    if (textAt >= 0 && textRank <= 3)
        out.insert(textAt, {QStringLiteral("text/plain"), text});
    return out;
}

} // namespace

ClipboardManager::ClipboardManager(SelectionReader* reader, Options options)
    : m_reader(reader)
    , m_options(options) {
    changeCounter();
}

quint64 ClipboardManager::changeCount() {
    return changeCounter().count;
}

bool ClipboardManager::readsForeignOwner() const {
    return m_reader && !QGuiApplication::clipboard()->ownsClipboard();
}

QCoro::Task<ClipboardSnapshot> ClipboardManager::saveClipboard() {
    ClipboardSnapshot snapshot;
    snapshot.changeCount = changeCount();
    if (!readsForeignOwner()) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (data && !data->formats().isEmpty()) {
            snapshot.hasContents = true;
            for (const QString& format : data->formats())
                snapshot.formats.append({format, data->data(format)});
        }
        co_return snapshot;
    }
    SelectionReader* reader = m_reader;
    const auto budget = m_options.snapshotBudget;
    const SelectionReader::Contents contents = co_await offMainThread<SelectionReader::Contents>(
        [reader, budget] { return reader->readAll(SelectionReader::Selection::clipboard, budget); });
    snapshot.hasContents = contents.hasOwner;
    snapshot.complete = contents.complete;
    snapshot.formats = toMimeFormats(contents.formats);
    co_return snapshot;
}

void ClipboardManager::restoreClipboard(const ClipboardSnapshot& snapshot) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!snapshot.hasContents || snapshot.formats.isEmpty()) {
        clipboard->clear(QClipboard::Clipboard);
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

void ClipboardManager::setText(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(passwordManagerHintFormat), QByteArray(passwordManagerHintValue));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

QCoro::Task<std::optional<QString>> ClipboardManager::text() {
    if (!readsForeignOwner()) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!data || !data->hasText())
            co_return std::nullopt;
        co_return data->text();
    }
    SelectionReader* reader = m_reader;
    const auto timeout = m_options.textReadTimeout;
    const std::optional<QString> text = co_await offMainThread<std::optional<QString>>(
        [reader, timeout] { return reader->readText(SelectionReader::Selection::clipboard, timeout); });
    co_return text;
}

} // namespace quorvel
