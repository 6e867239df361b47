#include "app/TrayController.h"

#include "account/AuthService.h"
#include "core/AppState.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "system/HotkeyManager.h"
#include "ui/design/AppImages.h"
#include "ui/design/ElidedText.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/MenuBarView.h"
#include "ui/shell/MenuBarViewModel.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

namespace quorvel {

TrayController::TrayController(UserDefaults& defaults, Actions trayActions, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_actions(std::move(trayActions)) {
    MenuBarViewModel::Actions actions;
    actions.copy = [](const QString& text) {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    };
    actions.paste = [this](const QString&) {
        if (m_panel)
            m_panel->hide();
        pasteWhenFocusReturns(50);
    };
    actions.openDashboard = [this] {
        if (m_panel)
            m_panel->hide();
        if (m_actions.openDashboard)
            m_actions.openDashboard();
    };
    actions.quit = [this] {
        if (m_actions.quit)
            m_actions.quit();
    };
    m_model = std::make_unique<MenuBarViewModel>(defaults, std::move(actions));

    m_icon = std::make_unique<QSystemTrayIcon>(AppImages::trayIcon(m_shade));
    m_icon->setToolTip(QStringLiteral("Quorvel"));
    m_plainMenu = std::make_unique<QMenu>();
    m_plainMenu->setObjectName(QStringLiteral("trayPlainMenu"));
    m_plainMenu->setToolTipsVisible(true);
    connect(m_plainMenu.get(), &QMenu::aboutToShow, this, &TrayController::rebuildPlainMenu);
    rebuildPlainMenu();
    m_icon->setContextMenu(m_plainMenu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // The panel's colour first: the popup opens over the icon.
                matchPanel();
                if (reason == QSystemTrayIcon::Trigger)
                    showPanel();
            });
    // Until the icon has docked and its panel was seen, for the first two minutes (a panel that
    // starts after the program); rarely, so an idle program sleeps. A status-notifier tray never
    // shows where the icon is: the icon stays white there, and the tray has its name.
    m_panelCheck.setInterval(3000);
    connect(&m_panelCheck, &QTimer::timeout, this, [this] {
        // Read twice: a tray that has just embedded the icon may not have painted under it yet.
        if (matchPanel())
            ++m_panelReads;
        if (m_panelReads >= 2 || ++m_panelChecks >= 40)
            m_panelCheck.stop();
    });
}

TrayController::~TrayController() {
    delete m_panel;
}

MenuBarView* TrayController::panel() const {
    return m_panel.data();
}

void TrayController::bind(AppState& appState) {
    m_model->setRecordingState(appState.recordingState());
    m_model->setAudioLevel(appState.audioLevel());
    m_model->setLastTranscription(appState.lastTranscription());
    m_model->setErrorMessage(appState.errorMessage().value_or(QString()));
    connect(&appState, &AppState::recordingStateChanged, m_model.get(),
            [this](RecordingState state) { m_model->setRecordingState(state); });
    connect(&appState, &AppState::audioLevelChanged, m_model.get(),
            [this](float level) { m_model->setAudioLevel(level); });
    connect(&appState, &AppState::lastTranscriptionChanged, m_model.get(),
            [this, state = &appState] { m_model->setLastTranscription(state->lastTranscription()); });
    connect(&appState, &AppState::errorMessageChanged, m_model.get(), [this, state = &appState] {
        m_model->setErrorMessage(state->errorMessage().value_or(QString()));
    });

    // Without a key or an account only local-only mode dictates without the cloud; said once the
    // stored session is known, so a signed-in user never sees it flash at start.
    AuthService* auth = appState.services().authService;
    const auto updateCloudNotice = [this, state = &appState, auth] {
        const bool sessionKnown = !auth || auth->hasLoadedStoredSession();
        m_model->setNeedsCloudCredentials(sessionKnown &&
                                          !m_defaults.boolValue(SettingsKeys::localOnlyMode) &&
                                          !state->hasCloudCredentials());
    };
    updateCloudNotice();
    connect(&m_defaults, &UserDefaults::changed, m_model.get(), [updateCloudNotice](const QString& key) {
        if (key == SettingsKeys::localOnlyMode)
            updateCloudNotice();
    });
    if (auth) {
        connect(auth, &AuthService::isAuthenticatedChanged, m_model.get(), updateCloudNotice);
        connect(auth, &AuthService::storedSessionLoaded, m_model.get(), updateCloudNotice);
    }
    if (HotkeyManager* hotkeys = appState.services().hotkeyManager) {
        auto showTaken = [this, hotkeys] {
            QStringList lines;
            for (const HotkeyManager::TakenShortcut& taken : hotkeys->takenShortcuts())
                lines << HotkeySettingsModel::takenLine(taken.action, taken.config);
            m_model->setTakenShortcutLines(lines);
        };
        showTaken();
        connect(hotkeys, &HotkeyManager::takenShortcutsChanged, m_model.get(), showTaken);
    }
}

bool TrayController::show() {
    // Shown whatever the tray's state: Qt docks a shown icon whenever a tray appears, also one
    // that starts after us (a panel slower than the autostart entry) or restarts.
    m_icon->show();
    m_panelCheck.start();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayController::matchPanel() {
    const QRect icon = m_icon->geometry();
    QScreen* screen = icon.isEmpty() ? nullptr : QGuiApplication::screenAt(icon.center());
    if (!screen)
        return false;
    // The icon's corners, which its bars leave clear, show the panel (an embedded icon is drawn
    // over its tray's background); around the icon may already lie something else.
    const QImage shot = screen
                            ->grabWindow(0, icon.x() - screen->geometry().x(),
                                         icon.y() - screen->geometry().y(), icon.width(), icon.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    if (shot.width() < 2 || shot.height() < 2)
        return false;
    double red = 0;
    double green = 0;
    double blue = 0;
    const int count = 4;
    for (const QPoint corner : {QPoint(0, 0), QPoint(shot.width() - 1, 0), QPoint(0, shot.height() - 1),
                                QPoint(shot.width() - 1, shot.height() - 1)}) {
        const QRgb pixel = shot.pixel(corner);
        red += qRed(pixel);
        green += qGreen(pixel);
        blue += qBlue(pixel);
    }
    const QColor panel(int(red / count), int(green / count), int(blue / count));
    const AppImages::TrayShade shade = AppImages::trayShadeFor(panel);
    if (shade != m_shade) {
        m_shade = shade;
        m_icon->setIcon(AppImages::trayIcon(shade));
    }
    return true;
}

void TrayController::showPanel() {
    if (!m_panel) {
        m_panel = new MenuBarView(*m_model);
        // A popup closes when the user clicks elsewhere, like the menu it stands for.
        m_panel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    }
    m_panel->adjustSize();
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect frame(QPoint(pointer.x() - m_panel->width() / 2, pointer.y()), m_panel->size());
    if (screen) {
        const QRect area = screen->availableGeometry();
        // A tray at the bottom of the screen: open upwards from the pointer.
        if (frame.bottom() > area.bottom())
            frame.moveBottom(pointer.y());
        frame.moveLeft(
            std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
        frame.moveTop(
            std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    }
    m_panel->move(frame.topLeft());
    m_panel->show();
    m_panel->setFocus();
}

void TrayController::rebuildPlainMenu() {
    m_plainMenu->clear();
    const bool hasText = m_model->hasTranscript();
    // The panel's status lines, each wrapped over greyed items: a menu item holds one line, and a
    // status-notifier host carries the menu over D-Bus, where tooltips do not travel.
    const QStringList lines = m_model->statusLines();
    for (const QString& line : lines) {
        const ElidedText wrapped =
            ElidedText::layout(line, m_plainMenu->font(), MenuBarView::panelWidth, maxStatusItemLines);
        for (QString piece : wrapped.lines) {
            // An ampersand would mark a mnemonic, and a tab start the shortcut column.
            piece.replace(QLatin1Char('&'), QStringLiteral("&&"))
                .replace(QLatin1Char('\t'), QLatin1Char(' '));
            QAction* item = m_plainMenu->addAction(piece);
            item->setToolTip(line);
            item->setEnabled(false);
        }
    }
    if (!lines.isEmpty())
        m_plainMenu->addSeparator();
    m_plainMenu->addAction(QStringLiteral("Dashboard"), this, [this] { m_model->openDashboard(); });
    QAction* copy =
        m_plainMenu->addAction(QStringLiteral("Copy Last Transcript"), this, [this] { m_model->copy(); });
    copy->setEnabled(hasText);
    QAction* paste =
        m_plainMenu->addAction(QStringLiteral("Paste Last Transcript"), this, [this] { m_model->paste(); });
    paste->setEnabled(hasText);
    const QString pasteKeys = m_model->pasteShortcut();
    if (!pasteKeys.isEmpty())
        paste->setText(paste->text() + QLatin1Char('\t') + pasteKeys);
    m_plainMenu->addAction(QStringLiteral("Shortcuts"), this, [this] { m_model->openDashboard(); });
    m_plainMenu->addSeparator();
    QMenu* languages =
        m_plainMenu->addMenu(QStringLiteral("Language") + QLatin1Char('\t') + m_model->languageName());
    const QString current = m_model->language();
    for (const MenuBarViewModel::Language& language : MenuBarViewModel::languages()) {
        QAction* item = languages->addAction(language.name, this,
                                             [this, code = language.code] { m_model->chooseLanguage(code); });
        item->setCheckable(true);
        item->setChecked(language.code == current);
    }
    m_plainMenu->addSeparator();
    QAction* quit = m_plainMenu->addAction(QStringLiteral("Quit Quorvel"), this, [this] { m_model->quit(); });
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}

void TrayController::pasteWhenFocusReturns(int attemptsLeft) {
    // The popup or menu has closed once none of our windows holds the focus any more; the window
    // manager then gives it back to the application underneath.
    if (QGuiApplication::focusWindow() != nullptr && attemptsLeft > 0) {
        QTimer::singleShot(20, this, [this, attemptsLeft] { pasteWhenFocusReturns(attemptsLeft - 1); });
        return;
    }
    QTimer::singleShot(50, this, [this] {
        if (m_actions.pasteLast)
            m_actions.pasteLast();
    });
}

} // namespace quorvel
