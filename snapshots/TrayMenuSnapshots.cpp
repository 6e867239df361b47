// The tray's menu panel in its states.
#include "SnapshotContext.h"
#include "SnapshotRegistry.h"

#include "app/TrayController.h"
#include "system/HotkeyBindingStore.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/MenuBarView.h"
#include "ui/shell/MenuBarViewModel.h"

#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

using namespace quorvel;
using namespace quorvel::snapshots;

namespace {

/// The panel with its model, both owned by the returned widget.
std::unique_ptr<QWidget> trayPanel(SnapshotContext& context, RecordingState state, float level,
                                   const QString& transcript, const QString& error = QString(),
                                   const QStringList& taken = {}, bool needsCloud = false) {
    auto holder = std::make_unique<QWidget>();
    // The model is parented to the holder, and the layout below reparents the view into it; every
    // displayed value comes from the setters that follow.
    auto* model = new MenuBarViewModel(context.defaults(), {}, holder.get());
    model->setRecordingState(state);
    model->setAudioLevel(level);
    model->setLastTranscription(transcript);
    model->setErrorMessage(error);
    model->setTakenShortcutLines(taken);
    model->setNeedsCloudCredentials(needsCloud);
    auto* layout = new QVBoxLayout(holder.get());
    // Zero margins let the panel fill the snapshot size.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MenuBarView(*model));
    return holder;
}

} // namespace

QUORVEL_SNAPSHOT("tray-menu-idle", QSize(300, 400)) {
    return trayPanel(context, RecordingState::idle, 0, QString());
}

QUORVEL_SNAPSHOT("tray-menu-shortcut-taken", QSize(300, 420)) {
    // Uses the first configuration of the default hands-free binding, so the taken line names the
    // default shortcut.
    const HotkeyConfiguration handsFree =
        HotkeyBindingStore::defaults().bindings.at(HotkeyAction::handsFree).configs.first();
    return trayPanel(context, RecordingState::idle, 0, QString(), QString(),
                     {HotkeySettingsModel::takenLine(HotkeyAction::handsFree, handsFree)});
}

QUORVEL_SNAPSHOT("tray-menu-recording", QSize(300, 440)) {
    return trayPanel(context, RecordingState::recording, 0.7f,
                     QStringLiteral("Please send the quarterly report to the whole team before Friday, and "
                                    "copy the finance group so they can check the numbers in the second "
                                    "table against last year's figures."));
}

namespace {
// Shared by the panel and the plain-menu error snapshots, so both show the same long error text.
const QString unauthorized = QStringLiteral(
    "Transcription failed: API error (401): Incorrect API key provided: sk-proj-***XYZ. You can "
    "find your API key at https://platform.openai.com/account/api-keys.");
} // namespace

QUORVEL_SNAPSHOT("tray-menu-error", QSize(300, 460)) {
    // A last transcription is set together with the error, so this state carries both.
    return trayPanel(context, RecordingState::idle, 0, QStringLiteral("Send the report."), unauthorized);
}

QUORVEL_SNAPSHOT("tray-menu-cloud-notice", QSize(300, 440)) {
    // Only needsCloud is set; the error and the taken lines stay empty.
    return trayPanel(context, RecordingState::idle, 0, QString(), QString(), {}, true);
}

namespace {
/// The right button's plain menu as it opens, drawn into a picture (a menu is a popup of its own)
/// as large as the menu: its width follows its longest line and its shortcuts.
std::unique_ptr<QWidget> plainMenu(SnapshotContext& context, const QString& error, bool needsCloud) {
    // The controller lives only until this function returns, so the returned label holds a grabbed
    // pixmap of the menu rather than the menu itself.
    TrayController tray(context.defaults(), {});
    tray.model().setErrorMessage(error);
    tray.model().setNeedsCloudCredentials(needsCloud);
    QMenu* menu = tray.icon()->contextMenu();
    // The menu is never shown, so emitting aboutToShow by hand runs whatever is connected to it
    // when the menu opens.
    Q_EMIT menu->aboutToShow();
    // Gives the menu, which is never shown, its content size before grab.
    menu->adjustSize();
    auto picture = std::make_unique<QLabel>();
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(menu->grab());
    return picture;
}
} // namespace

// No fixed size is given here, unlike the panel snapshots.
QUORVEL_SNAPSHOT("tray-plain-menu-error", QSize()) {
    return plainMenu(context, unauthorized, false);
}

QUORVEL_SNAPSHOT("tray-plain-menu-cloud-notice", QSize()) {
    return plainMenu(context, QString(), true);
}
