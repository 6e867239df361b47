// The login page's rules against FakeCloud's auth routes, through the real account service.
#include "account/LoginViewModel.h"
#include "account/AuthService.h"
#include "account/AuthTestSupport.h"
#include "support/FakeCloud.h"
#include "support/FakeSecureStore.h"
#include "support/VirtualClock.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Seven user-perceived characters made of eight code points: the last is a thumb with a skin tone.
const QString sevenCharacters =
    QStringLiteral("abcdef") + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");

// Qt calls a message handler through a plain function pointer, so captured messages go to this
// namespace-level list; it is cleared and the handler installed only around the sign-in whose log
// must not contain the password.
QStringList capturedLog;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    capturedLog.append(message);
}

// Each test gets a fresh fixture. Members are built in declaration order, so the clock exists
// before the cloud and service that take its address, and the store and defaults exist before the
// service. They are destroyed in reverse, so the page model goes before the service it points to.
class LoginViewModelTest : public ::testing::Test {
protected:
    // The members are already built when this body runs. Blocking until the service has loaded
    // means no test races the service's startup.
    LoginViewModelTest() { QCoro::waitFor(auth.waitUntilLoaded()); }

    // A present confirmation, even an empty one, means sign-up mode. The switch comes first
    // because toggling clears the confirmation. Without a confirmation the current mode is left as
    // it is.
    void fill(const QString& email, const QString& password, std::optional<QString> confirm = std::nullopt) {
        if (confirm && !login->isSignUp())
            login->toggleMode();
        login->setEmail(email);
        login->setPassword(password);
        if (confirm)
            login->setConfirmPassword(*confirm);
    }
    // The slot is connected before submit() so that a synchronous emission is not missed. Returns
    // false if qWaitFor times out (Qt's default wait when no timeout is given).
    bool submitFinishes() {
        bool finished = false;
        QObject::connect(login.get(), &LoginViewModel::submitFinished, [&]() { finished = true; });
        login->submit();
        return QTest::qWaitFor([&]() { return finished; });
    }
    // A sign-in body the service accepts: an access token expiring at 2e9 seconds since 1970, a
    // refresh token and the user's email.
    QJsonObject tokens() const {
        return {{"access_token", tokenExpiringAt(2e9, "login")},
                {"refresh_token", "refresh-1"},
                {"user", QJsonObject{{"email", "ann@example.com"}}}};
    }

    VirtualClock clock;
    FakeCloud cloud{&clock};
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("Quorvel.conf"))};
    AuthService auth{store, &defaults, cloud.url(QStringLiteral("/")), &clock};
    std::unique_ptr<LoginViewModel> login = std::make_unique<LoginViewModel>(&auth);
};

} // namespace

// The input checks, first failing one wins; nothing is sent for any of them.
TEST_F(LoginViewModelTest, ChecksTheInputInOrderBeforeSendingAnything) {
    // One failing input per case, each with the single error expected.
    struct Case {
        const char* name;
        QString email;
        QString password;
        std::optional<QString> confirm;
        QString error;
    };
    // Each case pairs a failing check with a later one that would also fail, so it pins the order:
    // blank email, then missing at sign, then short password, then mismatch. The U+3000
    // ideographic space counts as blank. The emoji password is 7 user-perceived characters, 8 code
    // points and 10 UTF-16 units, so the length rule counts characters.
    const QList<Case> cases{
        {"all empty", "", "", "", LoginViewModel::emptyEmailMessage},
        {"only spaces and tabs", " \t \u3000", "long enough", std::nullopt,
         LoginViewModel::emptyEmailMessage},
        {"no at sign before a short password", "ann.example.com", "short", std::nullopt,
         LoginViewModel::invalidEmailMessage},
        {"10,000 characters without an at sign", QString(10000, u'a'), "long enough", std::nullopt,
         LoginViewModel::invalidEmailMessage},
        {"a short password before a mismatch", "ann@example.com", "short", "other",
         LoginViewModel::shortPasswordMessage},
        {"7 characters of 8 code points", "ann@example.com", sevenCharacters, std::nullopt,
         LoginViewModel::shortPasswordMessage},
        {"a mismatch when creating an account", "ann@example.com", "password1", "password2",
         LoginViewModel::mismatchMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model per case keeps an earlier case's mode, fields or error from leaking into
        // the next.
        login = std::make_unique<LoginViewModel>(&auth);
        fill(c.email, c.password, c.confirm);
        // The checks run synchronously, so the error and the loading flag can be read right after
        // submit().
        login->submit();
        EXPECT_EQ(login->localError(), c.error);
        EXPECT_EQ(login->errorText(), c.error);
        EXPECT_FALSE(login->isLoading());
    }
    // Advancing the virtual clock gives any deferred send a chance to run before the request count
    // is checked.
    clock.advance(1s);
    EXPECT_EQ(cloud.requestCount(), 0);
}

// The live form check needs a non-blank trimmed email, at least 8 characters and, in sign-up, a
// matching confirmation. The at sign is left to submit().
TEST_F(LoginViewModelTest, TheFormIsValidFromEightCharactersAndAMatchingConfirmation) {
    login->setEmail(QStringLiteral("no at sign"));
    login->setPassword(sevenCharacters);
    EXPECT_FALSE(login->isFormValid());
    EXPECT_FALSE(login->canSubmit());
    login->setPassword(sevenCharacters + QStringLiteral("g"));
    EXPECT_TRUE(login->isFormValid()) << "the at sign is checked only on submit";
    EXPECT_TRUE(login->canSubmit());

    login->setEmail(QStringLiteral(" \t "));
    EXPECT_FALSE(login->isFormValid());
    login->setEmail(QStringLiteral("\n"));
    EXPECT_TRUE(login->isFormValid()) << "line breaks are not trimmed";

    // Switching into sign-up with an empty confirmation makes the form invalid until it matches.
    login->toggleMode();
    EXPECT_FALSE(login->isFormValid());
    EXPECT_FALSE(login->showsMismatchHint()) << "no hint while the confirmation is empty";
    login->setConfirmPassword(sevenCharacters);
    EXPECT_TRUE(login->showsMismatchHint());
    EXPECT_FALSE(login->isFormValid());
    login->setConfirmPassword(login->password());
    EXPECT_FALSE(login->showsMismatchHint());
    EXPECT_TRUE(login->isFormValid());
}

// The request carries the trimmed address, while the field keeps the padding the user typed.
TEST_F(LoginViewModelTest, SendsThePaddedAddressTrimmedAndKeepsTheBoxAsTyped) {
    cloud.route("POST", "/auth/login").answer(FakeAnswer::json(200, tokens()));
    const QString typed = QStringLiteral(" \t ann@example.com\t  ");
    fill(typed, QStringLiteral("pass word 1"));
    capturedLog.clear();
    // Keep the previous handler so Qt logging can be restored once the sign-in completes.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    ASSERT_TRUE(submitFinishes());
    qInstallMessageHandler(previous);

    ASSERT_EQ(cloud.requestCount(), 1);
    EXPECT_EQ(cloud.request(0).json(),
              (QJsonObject{{"email", "ann@example.com"}, {"password", "pass word 1"}}));
    EXPECT_EQ(login->email(), typed);
    EXPECT_EQ(login->password(), QString()) << "the password is not kept after a successful sign-in";
    EXPECT_EQ(login->localError(), std::nullopt);
    EXPECT_TRUE(auth.isAuthenticated());
    // No logged message may contain the password.
    EXPECT_FALSE(capturedLog.join('\n').contains(QStringLiteral("pass word 1")));
}

TEST_F(LoginViewModelTest, TogglingTheModeClearsTheConfirmationAndBothErrors) {
    EXPECT_EQ(login->title(), QStringLiteral("Sign In"));
    EXPECT_EQ(login->subtitle(), QStringLiteral("Sign in to your Quorvel account."));
    EXPECT_EQ(login->submitTitle(), QStringLiteral("Sign In"));
    EXPECT_EQ(login->modeSwitchText(), QStringLiteral("Don't have an account? **Sign up**"));

    // Passing a confirmation switches to sign-up. "ann" has no at sign, so submit() fails locally
    // and sends nothing.
    fill(QStringLiteral("ann"), QStringLiteral("password1"), QStringLiteral("password2"));
    login->submit();
    EXPECT_EQ(login->localError(), LoginViewModel::invalidEmailMessage);
    EXPECT_TRUE(login->isSignUp());
    EXPECT_EQ(login->title(), QStringLiteral("Create Account"));
    EXPECT_EQ(login->subtitle(), QStringLiteral("Create an account to start using Quorvel."));
    EXPECT_EQ(login->submitTitle(), QStringLiteral("Create Account"));
    EXPECT_EQ(login->modeSwitchText(), QStringLiteral("Already have an account? **Sign in**"));

    // Toggling back clears the confirmation, the local error and the service's error, but keeps
    // the email and password.
    login->toggleMode();
    EXPECT_FALSE(login->isSignUp());
    EXPECT_EQ(login->confirmPassword(), QString());
    EXPECT_EQ(login->localError(), std::nullopt);
    EXPECT_EQ(login->errorText(), std::nullopt);
    EXPECT_EQ(auth.errorMessage(), std::nullopt);
    EXPECT_EQ(login->email(), QStringLiteral("ann"));
    EXPECT_EQ(login->password(), QStringLiteral("password1"));
}

// The service's failures are shown as the page's own error; the page stays as it was.
TEST_F(LoginViewModelTest, AFailedRequestShowsTheServiceMessageAndKeepsTheForm) {
    // Each case answers one request and names the message the page must show.
    struct Case {
        const char* name;
        bool signUp;
        FakeAnswer answer;
        QString error;
    };
    // A known error_code outranks "msg". An echoed password becomes "[hidden]". A bare 500 gets a
    // status message. A 200 lacking the refresh token and user counts as unreadable.
    const QList<Case> cases{
        {"unconfirmed address", true,
         FakeAnswer::json(400, {{"error_code", "email_not_confirmed"}, {"msg", "x"}}),
         "Please confirm your account using the link sent to your email."},
        {"HTML in the message stays text", false, FakeAnswer::json(401, {{"msg", "<b>Invalid</b> login"}}),
         "<b>Invalid</b> login"},
        {"the password echoed back is hidden", false, FakeAnswer::json(401, {{"msg", "bad password1 given"}}),
         "bad [hidden] given"},
        {"no message", false, FakeAnswer::status(500), "Server error (500)."},
        {"an unreadable success", false, FakeAnswer::json(200, {{"access_token", "a"}}),
         "Unexpected response from the server. Please try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        login = std::make_unique<LoginViewModel>(&auth);
        // The route for the case's mode is set before submit(), so its answer is the one the
        // service reads.
        cloud.route("POST", c.signUp ? "/auth/signup" : "/auth/login").answer(c.answer);
        fill(QStringLiteral("ann@example.com"), QStringLiteral("password1"),
             c.signUp ? std::optional<QString>(QStringLiteral("password1")) : std::nullopt);
        ASSERT_TRUE(submitFinishes());
        EXPECT_EQ(login->localError(), c.error);
        EXPECT_EQ(login->errorText(), c.error);
        EXPECT_EQ(login->isSignUp(), c.signUp);
        EXPECT_EQ(login->password(), QStringLiteral("password1"));
        // Only sign-up cases filled the confirmation, and a failure keeps it.
        EXPECT_EQ(login->confirmPassword(), c.signUp ? QStringLiteral("password1") : QString());
        EXPECT_FALSE(login->isLoading());
        EXPECT_FALSE(auth.isAuthenticated());
    }
}

TEST_F(LoginViewModelTest, ASubmitWhileOneRunsIsIgnored) {
    // The answer is held for 2 s of virtual time, so the request stays in flight until the clock
    // is advanced.
    cloud.route("POST", "/auth/login").answer(FakeAnswer::json(401, {{"msg", "No"}}).after(2s));
    fill(QStringLiteral("ann@example.com"), QStringLiteral("password1"));
    login->submit();
    EXPECT_TRUE(login->isLoading());
    EXPECT_FALSE(login->canSubmit());
    // Wait until the request has reached the cloud, so the later submits happen while it is
    // pending.
    ASSERT_TRUE(cloud.waitForRequests(1));
    // Repeat submits, even after blanking the email, are dropped before validation.
    login->submit();
    login->setEmail(QString());
    login->submit();
    EXPECT_EQ(login->localError(), std::nullopt) << "not even the checks run again";

    bool finished = false;
    QObject::connect(login.get(), &LoginViewModel::submitFinished, [&]() { finished = true; });
    // Releasing the delayed answer finishes the single pending request.
    clock.advance(2s);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return finished; }));
    EXPECT_EQ(cloud.requestCount(), 1);
    EXPECT_EQ(login->localError(), QStringLiteral("No"));
    EXPECT_FALSE(login->isLoading());
}

// The window replaces the page as soon as the service reports a session, while the sign-in call
// is still finishing: the model must not be touched after that.
TEST_F(LoginViewModelTest, ASuccessfulSignInLetsTheWindowReplaceThePage) {
    cloud.route("POST", "/auth/login").answer(FakeAnswer::json(200, tokens()));
    fill(QStringLiteral("ann@example.com"), QStringLiteral("password1"));
    bool replaced = false;
    // Destroys the page model from inside the service's signal, while its submit() is still
    // unwinding, much as a window swapping pages would.
    QObject::connect(&auth, &AuthService::isAuthenticatedChanged, [&]() {
        if (auth.isAuthenticated()) {
            login.reset();
            replaced = true;
        }
    });

    login->submit();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return replaced; }));
    // Waiting for the stored session and advancing the clock lets any remaining work finish after
    // the model is gone.
    QCoro::waitFor(auth.waitForStoredSession());
    clock.advance(1s);
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_EQ(auth.currentUserEmail(), QStringLiteral("ann@example.com"));
    // Exactly one request means nothing retried or resent after the model was destroyed.
    EXPECT_EQ(cloud.requestCount(), 1);
}
