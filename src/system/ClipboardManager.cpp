#include "system/ClipboardManager.h"

#include "system/ClipboardQueue.h"

#include "platform/x11/ClipboardKeeper.h"

#include "base/OffMainThread.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QSet>

namespace quorvel {

namespace {

struct ChangeCounter {
    quint64 clipboard = 0;
    quint64 primary = 0;
    // What this process put on each selection last, while Qt still has it (gone with its object).
    QPointer<const QMimeData> ownClipboard;
    QPointer<const QMimeData> ownPrimary;
    ChangeCounter() {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, QCoreApplication::instance(),
                         [this](QClipboard::Mode mode) {
                             if (mode == QClipboard::Clipboard)
                                 count(mode, ownClipboard, clipboard);
                             else if (mode == QClipboard::Selection)
                                 count(mode, ownPrimary, primary);
                         });
    }

    static void count(QClipboard::Mode mode, QPointer<const QMimeData>& own, quint64& counter) {
        QClipboard* board = QGuiApplication::clipboard();
        const bool owns = mode == QClipboard::Clipboard ? board->ownsClipboard() : board->ownsSelection();
        // Asks the display server: another program may have taken the selection without Qt having
        // heard yet.
        const QMimeData* now = owns ? board->mimeData(mode) : nullptr;
        // Qt also tells when an earlier owner quits or loses its window, and that word may come only
        // after this process took the selection since (it waits behind other events on a loaded
        // machine): what this process put there still stands, and nothing changed.
        if (now && now == own)
            return;
        own = now;
        ++counter;
    }
};

QClipboard::Mode modeOf(SelectionReader::Selection selection) {
    return selection == SelectionReader::Selection::primary ? QClipboard::Selection : QClipboard::Clipboard;
}

ChangeCounter& changeCounter() {
    static ChangeCounter counter;
    return counter;
}

// The user's contents that the last restore put back on the clipboard, while nothing else was put
// on it since by this process. One record for the process, as the clipboard is one.
struct RestoredContents {
    QList<QPair<QString, QByteArray>> formats;
    quint64 changeCount = 0;
};

std::optional<RestoredContents>& restoredContents() {
    static std::optional<RestoredContents> contents;
    return contents;
}

// Qt's alias of an image it holds as a picture. Raw bytes under this name would make Qt offer
// every image format while having no picture to encode them from.
const QString qtImageFormat = QStringLiteral("application/x-qt-image");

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
        if (seen.contains(format.target) || format.target == qtImageFormat)
            continue;
        seen.insert(format.target);
        out.append({format.target, format.data});
    }
    if (textAt >= 0 && textRank <= 3)
        out.insert(textAt, {QStringLiteral("text/plain"), text});
    return out;
}

} // namespace

ClipboardManager::ClipboardManager(SelectionReader* reader, ClipboardQueue* queue, Options options)
    : m_reader(reader)
    , m_ownQueue(queue ? nullptr : std::make_unique<ClipboardQueue>())
    , m_queue(queue ? queue : m_ownQueue.get())
    , m_options(options) {
    changeCounter();
}

ClipboardManager::~ClipboardManager() = default;

quint64 ClipboardManager::changeCount(Selection selection) {
    return selection == Selection::primary ? changeCounter().primary : changeCounter().clipboard;
}

bool ClipboardManager::readsForeignOwner(Selection selection) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return m_reader &&
           !(selection == Selection::primary ? clipboard->ownsSelection() : clipboard->ownsClipboard());
}

QCoro::Task<ClipboardSnapshot> ClipboardManager::saveClipboard(Selection selection) {
    ClipboardSnapshot snapshot;
    snapshot.changeCount = changeCount(selection);
    if (!readsForeignOwner(selection)) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(modeOf(selection));
        if (data && !data->formats().isEmpty()) {
            snapshot.hasContents = true;
            for (const QString& format : data->formats()) {
                if (format != qtImageFormat)
                    snapshot.formats.append({format, data->data(format)});
            }
            // A picture held as such is kept as PNG, the format a restore offers it in.
            const QString png = QStringLiteral("image/png");
            if (data->hasImage() && !data->hasFormat(png)) {
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                if (qvariant_cast<QImage>(data->imageData()).save(&buffer, "PNG"))
                    snapshot.formats.append({png, bytes});
            }
        }
        co_return snapshot;
    }
    SelectionReader* reader = m_reader;
    SelectionReader::ReadBounds bounds;
    bounds.answerTimeout = m_options.snapshotAnswerTimeout;
    bounds.totalTimeout = m_options.snapshotTimeout;
    bounds.maxBytes = m_options.snapshotMaxBytes;
    // The task is made in a statement of its own: g++ 12 may destroy a closure built inside a
    // co_await expression twice.
    auto reading = offMainThread<SelectionReader::Contents>(
        [reader, bounds, selection] { return reader->readAll(selection, bounds); });
    const SelectionReader::Contents contents = co_await std::move(reading);
    snapshot.hasContents = contents.hasOwner;
    snapshot.formats = toMimeFormats(contents.formats);
    // Contents of which nothing could be read in a form we can offer again are not a snapshot
    // that gives them back either.
    snapshot.complete = contents.complete && !(snapshot.hasContents && snapshot.formats.isEmpty());
    co_return snapshot;
}

void ClipboardManager::restoreClipboard(const ClipboardSnapshot& snapshot, Selection selection) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (selection == Selection::clipboard)
        restoredContents().reset();
    if (!snapshot.hasContents || snapshot.formats.isEmpty()) {
        clipboard->clear(modeOf(selection));
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : snapshot.formats) {
        if (format != qtImageFormat)
            data->setData(format, bytes);
    }
    clipboard->setMimeData(data, modeOf(selection));
    if (selection == Selection::clipboard)
        restoredContents() = RestoredContents{snapshot.formats, changeCount(selection)};
}

bool ClipboardManager::restoreClipboard(const ClipboardSnapshot& snapshot, const ClipboardMark& current,
                                        Selection selection) {
    if (!stillHolds(current, selection))
        return false;
    restoreClipboard(snapshot, selection);
    return true;
}

ClipboardMark ClipboardManager::mark(Selection selection) const {
    return ClipboardMark{changeCount(selection), m_reader ? m_reader->ownerWindow(selection) : 0};
}

bool ClipboardManager::stillHolds(const ClipboardMark& mark, Selection selection) const {
    if (changeCount(selection) != mark.changeCount)
        return false;
    // The event loop hears of another owner only after a round trip; the server knows at once.
    if (m_reader && mark.ownerWindow != 0)
        return m_reader->ownerWindow(selection) == mark.ownerWindow;
    return true;
}

void ClipboardManager::setText(const QString& text, Selection selection) {
    if (selection == Selection::clipboard)
        restoredContents().reset();
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(passwordManagerHintFormat), QByteArray(passwordManagerHintValue));
    QGuiApplication::clipboard()->setMimeData(data, modeOf(selection));
}

bool ClipboardManager::keepRestoredContents(ClipboardKeeper* keeper) const {
    const std::optional<RestoredContents>& restored = restoredContents();
    if (!keeper || !restored || changeCount(Selection::clipboard) != restored->changeCount ||
        !QGuiApplication::clipboard()->ownsClipboard())
        return false;
    // The event loop may not have heard yet of a program that copied just before the quit; the
    // display server knows.
    if (m_reader) {
        const std::optional<qint64> owner = m_reader->ownerProcessId(Selection::clipboard);
        if (owner && *owner != QCoreApplication::applicationPid())
            return false;
    }
    // A clipboard manager takes the contents from Qt as we quit.
    if (keeper->managerRuns())
        return false;
    return keeper->keep(restored->formats);
}

QCoro::Task<std::optional<QString>> ClipboardManager::text() {
    if (!readsForeignOwner(Selection::clipboard)) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!data || !data->hasText())
            co_return std::nullopt;
        co_return data->text();
    }
    SelectionReader* reader = m_reader;
    const auto timeout = m_options.textReadTimeout;
    // The task is made in a statement of its own: g++ 12 may destroy a closure built inside a
    // co_await expression twice.
    auto reading = offMainThread<std::optional<QString>>(
        [reader, timeout] { return reader->readText(SelectionReader::Selection::clipboard, timeout); });
    const std::optional<QString> text = co_await std::move(reading);
    co_return text;
}

} // namespace quorvel
