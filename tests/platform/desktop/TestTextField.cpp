// A small Qt application with one text field, run by desktop tests as "another application".
// It prints one line per event of interest, text in base64 so any character survives:
//   READY <pid>           the window is shown and active
//   TEXT <base64>         the field's text changed
//   KEY <chord>           a key press with its modifiers ("Ctrl+Shift+V")
//   BUTTON press|release  a mouse button pressed or let go on the field
//   FIELD <x> <y> <w> <h> the field's place on the screen, once, after READY
// Options: --title T, --text S (initial text), --select (select all and own PRIMARY with it),
// --clipboard-html S (own CLIPBOARD with S as text/plain and <b>S</b> as text/html),
// --clipboard-bytes N (own CLIPBOARD with N bytes of text), --paste-each-format-anew (Ctrl+V
// reads the clipboard as a browser does, see BrowserLikePaste.h), --completer (a completion list
// of words starting with "d" opens as the field's text starts with d), --menu-at S (the program
// opens a menu of its own as the field's text becomes S, and closes it at a line "close-menu" on
// its standard input; it prints "MENU open", "MENU closed" and "MENUKEY <chord>" for each key the
// menu gets), --slow-menu-paste MS (the context menu's Paste keeps the program busy MS before it
// reads the clipboard, as a loaded machine would).
#include "BrowserLikePaste.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

namespace {

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class KeyLogger : public QObject {
public:
    bool pastesEachFormatAnew = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            say("BUTTON press");
        else if (event->type() == QEvent::MouseButtonRelease)
            say("BUTTON release");
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (pastesEachFormatAnew && key->matches(QKeySequence::Paste)) {
                say("KEY " + QKeySequence(key->keyCombination()).toString().toUtf8());
                if (const auto text = pasteEachFormatAnew())
                    static_cast<QLineEdit*>(watched)->insert(QString::fromUtf8(*text));
                return true;
            }
            if (key->key() != Qt::Key_Control && key->key() != Qt::Key_Shift && key->key() != Qt::Key_Alt &&
                key->key() != Qt::Key_Meta)
                say("KEY " + QKeySequence(key->keyCombination()).toString().toUtf8());
        }
        return QObject::eventFilter(watched, event);
    }
};

class MenuKeyLogger : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            say("MENUKEY " +
                QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()).toString().toUtf8());
        return QObject::eventFilter(watched, event);
    }
};

// Shows the field's own context menu, whose Paste works only after a busy spell.
class SlowMenuPaste : public QObject {
public:
    int busyMs = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu)
            return QObject::eventFilter(watched, event);
        auto* field = static_cast<QLineEdit*>(watched);
        QMenu* menu = field->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (QAction* paste : menu->actions()) {
            if (!paste->text().startsWith(QStringLiteral("&Paste")))
                continue;
            QObject::disconnect(paste, &QAction::triggered, nullptr, nullptr);
            QObject::connect(paste, &QAction::triggered, field, [field, busy = busyMs] {
                QThread::msleep(busy);
                field->paste();
            });
        }
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption title(QStringLiteral("title"), QString(), QStringLiteral("title"),
                                   QStringLiteral("Quorvel test field"));
    const QCommandLineOption text(QStringLiteral("text"), QString(), QStringLiteral("text"));
    const QCommandLineOption select(QStringLiteral("select"));
    const QCommandLineOption html(QStringLiteral("clipboard-html"), QString(), QStringLiteral("text"));
    const QCommandLineOption bytes(QStringLiteral("clipboard-bytes"), QString(), QStringLiteral("count"));
    const QCommandLineOption browserPaste(QStringLiteral("paste-each-format-anew"));
    const QCommandLineOption completer(QStringLiteral("completer"));
    const QCommandLineOption menuAt(QStringLiteral("menu-at"), QString(), QStringLiteral("text"));
    const QCommandLineOption slowMenuPaste(QStringLiteral("slow-menu-paste"), QString(),
                                           QStringLiteral("ms"));
    parser.addOptions({title, text, select, html, bytes, browserPaste, completer, menuAt, slowMenuPaste});
    parser.process(app);

    QWidget window;
    window.setWindowTitle(parser.value(title));
    auto* field = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    window.resize(400, 80);
    KeyLogger logger;
    logger.pastesEachFormatAnew = parser.isSet(browserPaste);
    field->installEventFilter(&logger);
    SlowMenuPaste slowPaste;
    if (parser.isSet(slowMenuPaste)) {
        slowPaste.busyMs = parser.value(slowMenuPaste).toInt();
        field->installEventFilter(&slowPaste);
    }
    field->setText(parser.value(text));
    if (parser.isSet(completer))
        field->setCompleter(new QCompleter(
            {QStringLiteral("dictation"), QStringLiteral("dog"), QStringLiteral("door")}, field));
    QObject::connect(field, &QLineEdit::textChanged,
                     [](const QString& value) { say("TEXT " + value.toUtf8().toBase64()); });
    MenuKeyLogger menuKeys;
    QPointer<QMenu> menu;
    if (parser.isSet(menuAt)) {
        QObject::connect(field, &QLineEdit::textChanged, [&, field](const QString& value) {
            if (value != parser.value(menuAt) || menu)
                return;
            menu = new QMenu(field);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(QStringLiteral("Suggestion"));
            menu->addAction(QStringLiteral("Another"));
            menu->installEventFilter(&menuKeys);
            QObject::connect(menu, &QMenu::aboutToHide, [] { say("MENU closed"); });
            menu->popup(field->mapToGlobal(QPoint(0, field->height())));
            say("MENU open");
        });
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t got = read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0)
            input.setEnabled(false);
        else if (QByteArray(line).startsWith("close-menu") && menu)
            menu->close();
    });

    if (parser.isSet(html)) {
        auto* data = new QMimeData;
        data->setText(parser.value(html));
        data->setHtml(QStringLiteral("<b>%1</b>").arg(parser.value(html)));
        QGuiApplication::clipboard()->setMimeData(data);
    }
    if (parser.isSet(bytes))
        QGuiApplication::clipboard()->setText(QString(parser.value(bytes).toInt(), QLatin1Char('x')));

    window.show();
    window.activateWindow();
    field->setFocus();
    QTimer::singleShot(0, [&] {
        if (parser.isSet(select)) {
            field->selectAll();
            QGuiApplication::clipboard()->setText(field->selectedText(), QClipboard::Selection);
        }
    });
    auto* ready = new QTimer(&app);
    QObject::connect(ready, &QTimer::timeout, [&] {
        if (window.isActiveWindow() && field->hasFocus()) {
            ready->stop();
            say("READY " + QByteArray::number(QCoreApplication::applicationPid()));
            const QPoint topLeft = field->mapToGlobal(QPoint(0, 0));
            say("FIELD " + QByteArray::number(topLeft.x()) + ' ' + QByteArray::number(topLeft.y()) + ' ' +
                QByteArray::number(field->width()) + ' ' + QByteArray::number(field->height()));
        }
    });
    ready->start(20);
    return app.exec();
}
