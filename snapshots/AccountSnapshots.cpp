// The account pages: the login page in its states, the account card, and the help page's support
// chat, answered by a small local server standing in for the backend.
#include "MemorySecureStore.h"
#include "SnapshotContext.h"
#include "SnapshotRegistry.h"
#include "SnapshotServer.h"

#include "account/AuthService.h"
#include "account/LoginViewModel.h"
#include "account/SupportChatViewModel.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "ui/dashboard/ChatInputEditor.h"
#include "ui/dashboard/HelpView.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/QVCard.h"
#include "ui/shell/AccountSection.h"
#include "ui/shell/LoginView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QVBoxLayout>

using namespace quorvel;
using namespace quorvel::snapshots;

namespace {

// Lets the event loop run until `done` holds (at most a few seconds).
void waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    // Each pass runs a nested event loop for 10 ms and then checks `done` again, so a 5000 ms
    // limit allows about 500 passes. A timeout returns just as quietly as success, so callers
    // cannot tell the two apart.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// This runs the event loop for a fixed `ms` whatever happens, so timers and queued signals still
// fire meanwhile.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// An access token valid until 2030.
QString accessToken() {
    // Only the middle part of the three dot-separated parts is built here. It is a compact JSON
    // object holding just "exp", encoded as base64url without padding. The first and last parts
    // are fixed literals.
    const QByteArray payload = QJsonDocument(QJsonObject{{QStringLiteral("exp"), 1893456000.0}})
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payload) + QStringLiteral(".c2ln");
}

// The account service of a picture, owned by `owner`, with its stored session loaded.
AuthService* accountService(QObject* owner, SnapshotContext& context, const QUrl& backend,
                            std::shared_ptr<MemorySecureStore> store) {
    // `owner` becomes the QObject parent, so the service is deleted along with it. It reads the
    // snapshot's own defaults and clock.
    auto* auth = new AuthService(std::move(store), &context.defaults(), backend, &context.clock(),
                                 AuthService::Options::defaults(), owner);
    // This waits until the stored session is loaded, so the picture shows the state after loading
    // rather than before it.
    waitUntil([auth]() { return auth->hasLoadedStoredSession(); });
    return auth;
}

std::shared_ptr<MemorySecureStore> signedInStore() {
    // All three legacy keys are placed in an in-memory store: a token from accessToken(), a
    // refresh token and an email.
    auto store = std::make_shared<MemorySecureStore>();
    store->items.insert(SettingsKeys::legacyAccessToken, accessToken());
    store->items.insert(SettingsKeys::legacyRefreshToken, QStringLiteral("refresh"));
    store->items.insert(SettingsKeys::legacyUserEmail, QStringLiteral("jordan.avery@example.com"));
    return store;
}

std::unique_ptr<LoginView> loginPage(SnapshotContext& context, SnapshotServer** server = nullptr) {
    // The server starts with no parent and serves as owner of the service. It is then reparented
    // to the page, so deleting the page deletes the server and, through it, the service.
    auto* backend = new SnapshotServer;
    AuthService* auth =
        accountService(backend, context, backend->url(), std::make_shared<MemorySecureStore>());
    auto page = std::make_unique<LoginView>(auth);
    backend->setParent(page.get());
    // The server is handed out only when the caller asks for it.
    if (server)
        *server = backend;
    return page;
}

// The help page shown at `size`, signed in against a local backend that answers as told.
std::unique_ptr<HelpView> helpPage(SnapshotContext& context, QSize size, SnapshotServer** server) {
    // This works like loginPage, but with a signed-in store. Here `server` is dereferenced without
    // a check, so callers must always pass it.
    auto* backend = new SnapshotServer;
    AuthService* auth = accountService(backend, context, backend->url(), signedInStore());
    auto page = std::make_unique<HelpView>(auth, &context.clock());
    backend->setParent(page.get());
    *server = backend;
    page->resize(size);
    page->show();
    return page;
}

// The question is typed into the child named "supportInput" and sent through the view model.
// Passing `waitForTheEnd` as false returns without waiting for the reply stream to end.
void ask(HelpView& page, const QString& question, bool waitForTheEnd = true) {
    SupportChatViewModel* chat = page.model();
    page.findChild<ChatInputEditor*>(QStringLiteral("supportInput"))->setPlainText(question);
    chat->sendMessage();
    if (waitForTheEnd)
        waitUntil([chat]() { return !chat->isStreaming(); });
    pause(300); // the conversation's scroll to its end
}

} // namespace

QUORVEL_SNAPSHOT("login-sign-in", QSize(900, 760)) {
    return loginPage(context);
}

QUORVEL_SNAPSHOT("login-sign-up-mismatch", QSize(900, 820)) {
    auto page = loginPage(context);
    LoginViewModel* login = page->model();
    // This switches the form's mode, then fills in a confirmation that differs from the password
    // by one letter ("horse" against "hose").
    login->toggleMode();
    login->setEmail(QStringLiteral("jordan.avery@example.com"));
    login->setPassword(QStringLiteral("correct horse"));
    login->setConfirmPassword(QStringLiteral("correct hose"));
    return page;
}

QUORVEL_SNAPSHOT("login-error", QSize(900, 760)) {
    auto page = loginPage(context);
    LoginViewModel* login = page->model();
    // The email has no "@" part. No wait follows the submit, so the picture shows whatever state
    // submit leaves behind at once.
    login->setEmail(QStringLiteral("jordan.avery"));
    login->setPassword(QStringLiteral("correct horse"));
    login->submit();
    return page;
}

QUORVEL_SNAPSHOT("login-loading", QSize(900, 760)) {
    SnapshotServer* server = nullptr;
    auto page = loginPage(context, &server);
    // The backend never answers, so the request stays under way.
    LoginViewModel* login = page->model();
    login->setEmail(QStringLiteral("jordan.avery@example.com"));
    login->setPassword(QStringLiteral("correct horse"));
    login->submit();
    // The picture is taken only once the model reports loading.
    waitUntil([login]() { return login->isLoading(); });
    return page;
}

QUORVEL_SNAPSHOT("account-card", QSize(520, 200)) {
    // A session an older version left in the settings, and no keyring to move it to.
    context.defaults().setValue(SettingsKeys::legacyAccessToken, accessToken());
    context.defaults().setValue(SettingsKeys::legacyRefreshToken, QStringLiteral("refresh"));
    context.defaults().setValue(SettingsKeys::legacyUserEmail, QStringLiteral("jordan.avery@example.com"));
    auto store = std::make_shared<MemorySecureStore>();
    store->unavailableReason = QStringLiteral("The secure credential store is unavailable, because no Secret "
                                              "Service (such as GNOME Keyring or KWallet) is running.");
    auto page = std::make_unique<QWidget>();
    DesignSystem::setRole(page.get(), QVRole::page);
    page->setAttribute(Qt::WA_StyledBackground);
    AuthService* auth =
        accountService(page.get(), context, QUrl(QStringLiteral("https://backend.invalid/")), store);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 24, 24, 24);
    // The card takes the account section, and the layout parents the card to the page.
    column->addWidget(new QVCard(new AccountSection(auth)));
    column->addStretch();
    return page;
}

QUORVEL_SNAPSHOT("help-fresh", QSize(760, 620)) {
    SnapshotServer* server = nullptr;
    return helpPage(context, QSize(760, 620), &server);
}

QUORVEL_SNAPSHOT("help-conversation", QSize(760, 620)) {
    SnapshotServer* server = nullptr;
    auto page = helpPage(context, QSize(760, 620), &server);
    // Two answers are queued for the same path, one for each ask below, taken in order. The first
    // one streams in three pieces.
    server->answer(
        "/api/support-chat",
        {SnapshotServer::chatStream(
             {QStringLiteral("Sorry about that. "),
              QStringLiteral("First check that Quorvel may use the microphone: open Settings and look at "
                             "the permissions rows. "),
              QStringLiteral("Then hold the shortcut for a moment before you speak.")}),
         SnapshotServer::chatStream({QStringLiteral("Great, glad it works now!")})});
    ask(*page, QStringLiteral("When I hold the shortcut nothing gets typed."));
    ask(*page, QStringLiteral("That was it, thanks."));
    return page;
}

QUORVEL_SNAPSHOT("help-error", QSize(760, 620)) {
    SnapshotServer* server = nullptr;
    auto page = helpPage(context, QSize(760, 620), &server);
    // The only answer given is status 500.
    server->answer("/api/support-chat", {SnapshotServer::status(500)});
    ask(*page, QStringLiteral("How do I change the language?"));
    return page;
}

QUORVEL_SNAPSHOT("help-typing", QSize(760, 620)) {
    SnapshotServer* server = nullptr;
    // The backend never answers: the chat keeps waiting for the first piece.
    auto page = helpPage(context, QSize(760, 620), &server);
    // The ask does not wait for the stream, so the picture shows the chat still waiting.
    ask(*page, QStringLiteral("Can I use Quorvel without an account?"), false);
    return page;
}
