// The login page and the account card offscreen, signed in and out through the real account
// service against FakeCloud's auth routes.
#include "ui/shell/LoginView.h"
#include "account/AuthService.h"
#include "account/LoginViewModel.h"
#include "platform/SettingsKeys.h"
#include "support/FakeCloud.h"
#include "support/FakeSecureStore.h"
#include "ui/design/Motion.h"
#include "ui/shell/AccountSection.h"
#include "ui/shell/MarkedTextButton.h"
#include "ui/support/WidgetTest.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace quorvel {
namespace {

using test::FakeAnswer;
using test::FakeCloud;
using test::FakeSecureStore;
using test::WidgetTest;

QString validToken() {
    // The token is three dot-separated parts. The middle one is the unpadded base64url form of a
    // compact JSON object whose "exp" is 2e9; the first and last parts are fixed strings.
    const QByteArray payload = QJsonDocument(QJsonObject{{"exp", 2e9}})
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return "eyJhbGciOiJIUzI1NiJ9." + QString::fromLatin1(payload) + ".c2ln";
}

class AccountPagesTest : public WidgetTest {
protected:
    // The service is built on the shared fake store, the temporary defaults and the fake cloud's
    // base URL. The test waits until the service reports its stored session loaded, so each test
    // starts from a settled signed-in or signed-out state.
    std::unique_ptr<AuthService> service() {
        auto auth = std::make_unique<AuthService>(store, &defaults, cloud.url("/"));
        EXPECT_TRUE(QTest::qWaitFor([&]() { return auth->hasLoadedStoredSession(); }));
        return auth;
    }
    void signInStored(std::optional<QString> email) {
        // The session is seeded under the legacy keys. The address is optional, so a test can have
        // a signed-in session with no address to show.
        store->items.insert(SettingsKeys::legacyAccessToken, validToken());
        store->items.insert(SettingsKeys::legacyRefreshToken, "refresh");
        if (email)
            store->items.insert(SettingsKeys::legacyUserEmail, *email);
    }

    FakeCloud cloud;
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("Quorvel.conf")};
};

class LoginViewTest : public AccountPagesTest {
protected:
    // The widget has faded out and is hidden.
    static bool gone(QWidget* widget) {
        // Returns false if the widget is still visible when qWaitFor's timeout runs out. A fade
        // that never finishes therefore fails the test instead of hanging it.
        return QTest::qWaitFor([&]() { return !widget->isVisible(); });
    }
    LoginViewTest() {
        // The page is built in the constructor body, after auth, so it gets a service whose stored
        // session has already loaded. Each control is then found by object name and is null if
        // absent, which the first test asserts.
        page = std::make_unique<LoginView>(auth.get());
        show(*page, 900, 760);
        email = page->findChild<QLineEdit*>("loginEmailField");
        password = page->findChild<QLineEdit*>("loginPasswordField");
        confirm = page->findChild<QLineEdit*>("loginConfirmPasswordField");
        submit = page->findChild<QPushButton*>("loginSubmitButton");
        modeButton = page->findChild<MarkedTextButton*>("loginModeButton");
        error = page->findChild<QLabel*>("loginError");
        hint = page->findChild<QLabel*>("loginMismatchHint");
    }
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // auth is initialised after the base's members, so the cloud, store and defaults it needs
    // already exist.
    std::unique_ptr<AuthService> auth = service();
    std::unique_ptr<LoginView> page;
    QLineEdit* email = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* confirm = nullptr;
    QPushButton* submit = nullptr;
    MarkedTextButton* modeButton = nullptr;
    QLabel* error = nullptr;
    QLabel* hint = nullptr;
};

TEST_F(LoginViewTest, TheSubmitButtonWaitsForEightCharactersAndSendsThePaddedAddressTrimmed) {
    ASSERT_TRUE(email && password && confirm && submit && modeButton && error && hint);
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(submit->isEnabled());
    // The refusal's message contains markup. The test later checks that the message is shown
    // literally rather than rendered.
    cloud.route("POST", "/auth/login").answer(FakeAnswer::json(401, {{"msg", "<b>Wrong</b> password"}}));

    type(email, "  ann@example.com ");
    email->insert("\t"); // a typed Tab would move the focus
    // Seven characters, the last a thumb with a skin tone (two code points).
    password->setFocus();
    QTest::keyClicks(password, "abcdef");
    // The text now has eight code points, seven characters by the comment's count. The button
    // stays disabled, so the length rule counts characters as shown, not code points.
    password->insert(QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"));
    EXPECT_FALSE(submit->isEnabled());
    QTest::keyClick(password, Qt::Key_Return);
    // Return in a box goes through the same disabled submit, so no request is made.
    EXPECT_EQ(cloud.requestCount(), 0) << "Return does nothing while the button is disabled";
    QTest::keyClicks(password, "g");
    EXPECT_TRUE(submit->isEnabled());

    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(cloud.waitForRequests(1));
    // The request carries the address with its spaces and the inserted tab trimmed, while the box
    // keeps the text as typed.
    EXPECT_EQ(cloud.request(0).json().value("email"), "ann@example.com");
    EXPECT_EQ(email->text(), "  ann@example.com \t");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return error->isVisible(); }));
    EXPECT_EQ(error->text(), "<b>Wrong</b> password");
    // Plain text keeps "<b>" visible instead of turning it into bold.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_TRUE(password->text().endsWith("g")) << "a failed request keeps the boxes filled";
}

TEST_F(LoginViewTest, TheMotionEndsWhenThePageIsHidden) {
    QWidget* confirmBox = confirm->parentWidget();
    // The first click switches to sign-up, which starts the confirmation box's fade-in.
    QTest::mouseClick(modeButton, Qt::LeftButton);
    ASSERT_TRUE(Motion::isAnimating(confirmBox));
    // Hiding stops the animation in its end state: the box shown, its graphics effect removed and
    // its height limit back to the widget default.
    page->hide();
    EXPECT_FALSE(Motion::isAnimating(confirmBox));
    EXPECT_FALSE(confirmBox->isHidden()) << "left in its end state";
    EXPECT_EQ(confirmBox->graphicsEffect(), nullptr);
    EXPECT_EQ(confirmBox->maximumHeight(), QWIDGETSIZE_MAX);
    page->show();

    // A change while the page is hidden applies at once.
    page->hide();
    // The page is in sign-up again after show, so this toggle returns to sign-in. With the page
    // hidden, the confirmation box is hidden at once and nothing animates.
    page->model()->toggleMode();
    EXPECT_TRUE(confirmBox->isHidden());
    EXPECT_FALSE(Motion::isAnimating(confirmBox));
}

TEST_F(LoginViewTest, AfterAFailedSubmitTheKeyboardIsBackInTheAddressBox) {
    cloud.route("POST", "/auth/login").answer(FakeAnswer::json(400, {{"msg", "Invalid login credentials"}}));
    page->activateWindow();
    type(email, "ann@example.com");
    type(password, "password1");
    QTest::keyClick(password, Qt::Key_Return);
    // The wait covers both the error appearing and the form being enabled again, since focus can
    // only return once the boxes take input.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return error->isVisible() && email->isEnabled(); }));
    EXPECT_TRUE(email->hasFocus()) << "a refused sign-in: the first box";
    // Return works again at once: the same request goes out a second time.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(cloud.waitForRequests(2));

    ASSERT_TRUE(QTest::qWaitFor([&]() { return error->isVisible() && email->isEnabled(); }));
    // "ann" fails the local address check, so the error comes from LoginViewModel and the address
    // box takes the focus.
    email->selectAll();
    QTest::keyClicks(email, "ann");
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(error->text(), LoginViewModel::invalidEmailMessage);
    EXPECT_TRUE(email->hasFocus()) << "the address check: the address box";
}

TEST_F(LoginViewTest, TheEyeButtonShowsAndHidesThePassword) {
    auto* eye = page->findChild<QToolButton*>("loginPasswordRevealButton");
    ASSERT_NE(eye, nullptr);
    type(password, "secret words");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->property("symbol").toString(), "eye");

    // Each click flips both the echo mode and the button's symbol property between "eye" and
    // "eye.slash"; the typed text is left unchanged.
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->property("symbol").toString(), "eye.slash");
    EXPECT_EQ(password->text(), "secret words");
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->property("symbol").toString(), "eye");
}

TEST_F(LoginViewTest, TheModeButtonSwitchesTheFormAndClearsTheConfirmationAndErrors) {
    auto* title = page->findChild<QLabel*>("loginTitle");
    EXPECT_EQ(title->text(), "Sign In");
    EXPECT_EQ(modeButton->text(), "Don't have an account? Sign up");
    type(email, "ann");
    type(password, "password1");
    // The bad address gives a local error first, so the mode switch can be seen to clear it.
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(error->text(), LoginViewModel::invalidEmailMessage);
    EXPECT_TRUE(error->isVisible());

    QTest::mouseClick(modeButton, Qt::LeftButton);
    EXPECT_EQ(title->text(), "Create Account");
    EXPECT_EQ(submit->text(), "Create Account");
    EXPECT_EQ(modeButton->text(), "Already have an account? Sign in");
    EXPECT_TRUE(confirm->isVisible()) << "fading in from the top";
    EXPECT_TRUE(Motion::isAnimating(confirm->parentWidget()));
    EXPECT_TRUE(gone(error)) << "the error fades out";
    EXPECT_FALSE(hint->isVisible());

    // "password" differs from "password1", so the hint appears and submit stays disabled. The
    // added "1" makes them equal, which hides the hint and enables submit.
    type(confirm, "password");
    EXPECT_TRUE(hint->isVisible()) << "the hint shows as soon as the confirmation differs";
    EXPECT_FALSE(submit->isEnabled());
    QTest::keyClicks(confirm, "1");
    EXPECT_TRUE(gone(hint));
    EXPECT_TRUE(submit->isEnabled());

    // Going back to sign-in fades the confirmation box out and empties it, while the address and
    // password are kept.
    QTest::mouseClick(modeButton, Qt::LeftButton);
    EXPECT_TRUE(gone(confirm->parentWidget()));
    EXPECT_EQ(confirm->text(), QString());
    EXPECT_EQ(email->text(), "ann");
    EXPECT_EQ(password->text(), "password1");
}

TEST_F(LoginViewTest, WhileARequestRunsNothingTakesInput) {
    // The answer is held back for 300 ms, which leaves time to check that every control is
    // disabled while the request is in flight. The error code then maps to the confirmation
    // message below.
    cloud.route("POST", "/auth/signup")
        .answer(FakeAnswer::json(400, {{"error_code", "email_not_confirmed"}})
                    .after(std::chrono::milliseconds(300)));
    QTest::mouseClick(modeButton, Qt::LeftButton);
    type(email, "ann@example.com");
    type(password, "password1");
    type(confirm, "password1");
    QTest::mouseClick(submit, Qt::LeftButton);

    EXPECT_FALSE(submit->isEnabled());
    EXPECT_FALSE(modeButton->isEnabled());
    for (QLineEdit* field : {email, password, confirm})
        EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(page->findChild<QToolButton*>("loginPasswordRevealButton")->isEnabled());
    EXPECT_FALSE(page->findChild<MarkedTextButton*>("loginLocalOnlyButton")->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([&]() { return error->isVisible(); }));
    EXPECT_EQ(error->text(), "Please confirm your account using the link sent to your email.");
    // The refusal keeps the form in sign-up with the confirmation still filled, and re-enables the
    // controls.
    EXPECT_TRUE(confirm->isVisible()) << "still creating an account";
    EXPECT_EQ(confirm->text(), "password1");
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_TRUE(modeButton->isEnabled());
    EXPECT_TRUE(email->isEnabled());
}

TEST_F(LoginViewTest, OnThisComputerOnlyIsOfferedBeneathTheFormAndAskedForFromTheKeyboard) {
    auto* local = page->findChild<MarkedTextButton*>("loginLocalOnlyButton");
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->isVisible());
    // The offer sits beneath the submit button: its top-left corner has a larger y in page
    // coordinates.
    EXPECT_GT(local->mapTo(page.get(), QPoint()).y(), submit->mapTo(page.get(), QPoint()).y());
    EXPECT_EQ(page->findChild<QLabel*>("loginLocalOnlyCaption")->text(), LoginView::localOnlyCaptionText);

    QSignalSpy asked(page.get(), &LoginView::useOnThisComputerRequested);
    // Backwards from the e-mail field, the focus chain wraps to the last control: this one.
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Backtab, Qt::ShiftModifier);
    // On failure the message names the widget that took the focus instead, as class:objectName, or
    // "none".
    ASSERT_TRUE(local->hasFocus()) << (QApplication::focusWidget()
                                           ? (QApplication::focusWidget()->metaObject()->className() +
                                              (":" + QApplication::focusWidget()->objectName()))
                                                 .toStdString()
                                           : "none");
    // Space activates the button, which emits the request signal once and never reaches the cloud.
    QTest::keyClick(local, Qt::Key_Space);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(cloud.requests().isEmpty());
}

// With a valid form filled in, Return on a focused button presses that button and never signs in.
TEST_F(LoginViewTest, ReturnOnAFocusedButtonPressesItInsteadOfSubmitting) {
    // A refusal is routed in case anything is submitted, so a stray request would be counted
    // rather than left unanswered.
    cloud.route("POST", "/auth/login").answer(FakeAnswer::status(401));
    type(email, "ann@example.com");
    type(password, "password1");
    ASSERT_TRUE(submit->isEnabled());
    QSignalSpy asked(page.get(), &LoginView::useOnThisComputerRequested);

    auto* local = page->findChild<MarkedTextButton*>("loginLocalOnlyButton");
    local->setFocus(Qt::TabFocusReason);
    QTest::keyClick(local, Qt::Key_Return);
    EXPECT_EQ(asked.size(), 1);

    modeButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(modeButton, Qt::Key_Return);
    EXPECT_TRUE(page->model()->isSignUp()) << "Return on the mode switch switches the mode";
    settle();
    EXPECT_TRUE(cloud.requests().isEmpty()) << "nothing was submitted";

    // From a box, Return still submits.
    QTest::keyClick(modeButton, Qt::Key_Return);
    ASSERT_FALSE(page->model()->isSignUp());
    password->setFocus();
    // From the password box, Return submits, and exactly this one request reaches the cloud.
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_TRUE(cloud.waitForRequests(1));
}

// The whole 120-point mark is painted, whatever the window's size and the card's state: a card laid
// out for the column's width instead of its own would cut its rounded top and bottom.
TEST_F(LoginViewTest, TheLogoIsPaintedWhole) {
    auto* logo = page->findChild<QLabel*>("loginLogo");
    ASSERT_TRUE(logo);
    // The rows of an image that hold any painted pixel.
    const auto paintedRows = [](const QImage& image) {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 0) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    };
    const QPixmap mark = logo->pixmap();
    const int markRows = paintedRows(mark.toImage().convertToFormat(QImage::Format_ARGB32));
    // The mark must have more than 100 painted rows, so a mark that was already cropped cannot
    // pass the check below by default.
    ASSERT_GT(markRows, 100);

    struct Case {
        const char* name;
        QSize window;
        bool error;
    };
    // The small window, with and without an error line taking height, is where the logo's card
    // could be laid out shorter than the mark.
    for (const Case& c : {Case{"roomy", {900, 760}, false}, Case{"small", {800, 536}, false},
                          Case{"small with an error", {800, 536}, true}}) {
        SCOPED_TRACE(c.name);
        if (c.error) {
            type(email, "ann");
            type(password, "password1");
            QTest::mouseClick(submit, Qt::LeftButton);
            ASSERT_TRUE(error->isVisible());
        }
        page->resize(c.window);
        settle();
        // Painted on the page's own background, so only the mark's pixels differ from its corner.
        QImage shot = logo->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The top-left pixel is taken as background. Every pixel equal to it is made transparent,
        // so only the mark's pixels count as painted.
        const QRgb background = shot.pixel(0, 0);
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                shot.setPixel(x, y, shot.pixel(x, y) == background ? qRgba(0, 0, 0, 0) : shot.pixel(x, y));
        }
        EXPECT_GE(paintedRows(shot) * logo->devicePixelRatio(), markRows)
            << "logo " << logo->height() << " px high for a mark of "
            << mark.height() / mark.devicePixelRatio();
    }
}

TEST_F(LoginViewTest, ASuccessfulSignInLetsTheWindowReplaceThePage) {
    cloud.route("POST", "/auth/login")
        .answer(FakeAnswer::json(200, {{"access_token", validToken()}, {"refresh_token", "r"}}));
    // Destroying the page when authentication changes does what the window does on sign-in.
    // page.get() as the context object removes the connection once the page is gone.
    QObject::connect(auth.get(), &AuthService::isAuthenticatedChanged, page.get(), [&]() { page.reset(); });
    type(email, "ann@example.com");
    type(password, "password1");
    QTest::keyClick(password, Qt::Key_Return);

    ASSERT_TRUE(QTest::qWaitFor([&]() { return !page; }));
    // This waits for the session's storage to finish before the check and teardown.
    QCoro::waitFor(auth->waitForStoredSession());
    settle();
    EXPECT_TRUE(auth->isAuthenticated());
}

TEST_F(AccountPagesTest, TheLoginPageShowsTheKeyringWarning) {
    // The store's failure message must appear at the end of the login page's storage warning.
    store->setUnavailable(QStringLiteral("The keyring is locked."));
    auto auth = service();
    LoginView page(auth.get());
    show(page);
    auto* warning = page.findChild<QLabel*>("loginStorageWarning");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().endsWith("The keyring is locked.")) << warning->text().toStdString();
}

TEST_F(AccountPagesTest, TheAccountCardShowsTheAddressAndSignsOutAtOnce) {
    signInStored(QStringLiteral("ann@example.com"));
    auto auth = service();
    AccountSection card(auth.get());
    show(card, 420, 120);
    auto* row = card.findChild<QWidget*>("accountEmailRow");
    auto* signOut = card.findChild<QPushButton*>("accountSignOutButton");
    ASSERT_TRUE(row && signOut);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(card.shownEmail(), "ann@example.com");
    EXPECT_FALSE(card.findChild<QLabel*>("accountStorageWarning")->isVisible());

    // Sign-out takes effect synchronously: right after the click the service is signed out, the
    // address row is hidden and the button stays. Only clearing the store is awaited.
    QTest::mouseClick(signOut, Qt::LeftButton);
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_FALSE(row->isVisible());
    EXPECT_TRUE(signOut->isVisible());
    QCoro::waitFor(auth->waitForStoredSession());
    EXPECT_TRUE(store->items.isEmpty());
}

TEST_F(AccountPagesTest, TheAccountCardWithoutAnAddressShowsOnlySignOut) {
    // A session without an address hides the address row but keeps sign-out available.
    signInStored(std::nullopt);
    auto auth = service();
    AccountSection card(auth.get());
    show(card, 420, 120);
    EXPECT_TRUE(auth->isAuthenticated());
    EXPECT_FALSE(card.findChild<QWidget*>("accountEmailRow")->isVisible());
    EXPECT_TRUE(card.findChild<QPushButton*>("accountSignOutButton")->isVisible());
}

TEST_F(AccountPagesTest, ALongAddressIsElidedWithinTheCard) {
    // Ten thousand letters before the domain must still fit a 420-pixel card. The shown address is
    // elided with U+2026, kept under 200 characters, and still ends with the domain.
    const QString address = QString(10000, u'a') + "@example.com";
    signInStored(address);
    auto auth = service();
    AccountSection card(auth.get());
    show(card, 420, 120);
    EXPECT_LE(card.sizeHint().width(), 420);
    EXPECT_TRUE(card.shownEmail().contains(QChar(0x2026)));
    EXPECT_LT(card.shownEmail().size(), 200);
    EXPECT_TRUE(card.shownEmail().endsWith("example.com"));
}

} // namespace
} // namespace quorvel
