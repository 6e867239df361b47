// The tray's menu panel in its states.
#include "SnapshotContext.h"
#include "SnapshotRegistry.h"

#include "system/HotkeyBindingStore.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/MenuBarView.h"
#include "ui/shell/MenuBarViewModel.h"

#include <QVBoxLayout>

using namespace quorvel;
using namespace quorvel::snapshots;

namespace {

/// The panel with its model, both owned by the returned widget.
std::unique_ptr<QWidget> trayPanel(SnapshotContext& context, RecordingState state, float level,
                                   const QString& transcript, const QString& error = QString(),
                                   const QStringList& taken = {}) {
    auto holder = std::make_unique<QWidget>();
    auto* model = new MenuBarViewModel(context.defaults(), {}, holder.get());
    model->setRecordingState(state);
    model->setAudioLevel(level);
    model->setLastTranscription(transcript);
    model->setErrorMessage(error);
    model->setTakenShortcutLines(taken);
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MenuBarView(*model));
    return holder;
}

} // namespace

QUORVEL_SNAPSHOT("tray-menu-idle", QSize(300, 400)) {
    return trayPanel(context, RecordingState::idle, 0, QString());
}

QUORVEL_SNAPSHOT("tray-menu-shortcut-taken", QSize(300, 420)) {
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

QUORVEL_SNAPSHOT("tray-menu-error", QSize(300, 460)) {
    return trayPanel(
        context, RecordingState::idle, 0, QStringLiteral("Send the report."),
        QStringLiteral("Transcription failed: API error (401): {\"error\":{\"message\":\"Incorrect "
                       "API key provided.\",\"type\":\"invalid_request_error\"}}"));
}
