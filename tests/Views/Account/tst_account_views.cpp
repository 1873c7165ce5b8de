// The Account tab and the sign-in sheet in the real QML engine, over the real
// account manager talking to the hosted stand-in: what the row shows in each
// state, the way through the sheet, the code field's rules, and the sheet's
// light appearance in both window appearances (screenshots in build/tests/screenshots/account/).

#include "helpers/TestPaths.h"

#include "Core/Account/AccountTestSupport.h"
#include "Views/Account/AccountSectionModel.h"
#include "Views/Account/SignInSheetModel.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/Components/SettingsStyle.h"
#include "helpers/AccessibilityOn.h"
#include "helpers/QmlHarness.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray tabQml()
{
    // On the window's own background, light or dark.
    return "import QtQuick\nimport Ombrix.Components\nimport \"" + QUrl::fromLocalFile(TestPaths::source("/../src/Views/Account")).toString().toUtf8()
        + "\"\nRectangle { width: 620; height: 360; color: Theme.panelSolid\n  property alias tab: tab\n"
          "  SettingsAccountSection { id: tab; objectName: 'tab'; x: 30; y: 30; width: 560; model: accountModel }\n}\n";
}

QByteArray sheetQml()
{
    return "import QtQuick\nimport \"" + QUrl::fromLocalFile(TestPaths::source("/../src/Views/Account")).toString().toUtf8()
        + "\"\nOmbrixSignInSheet { model: sheetModel }\n";
}

// Types the text into the window's focused item, one key at a time.
void typeText(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

int verifyCount(const AccountHarness& h)
{
    return int(h.service.requestsTo(QStringLiteral("/v1/auth/code/verify")).size());
}

// What a screen reader is told of the program's own accord while the object
// lives, as Qt hands it to the desktop's accessibility (with accessibility
// on): the name of each notification or alert that shows.
class ToldToAScreenReader {
public:
    ToldToAScreenReader()
    {
        s_told.clear();
        s_before = QAccessible::installUpdateHandler(&ToldToAScreenReader::update);
    }
    ~ToldToAScreenReader() { QAccessible::installUpdateHandler(s_before); }
    ToldToAScreenReader(const ToldToAScreenReader&) = delete;
    ToldToAScreenReader& operator=(const ToldToAScreenReader&) = delete;

    QStringList told() const { return s_told; }

private:
    static void update(QAccessibleEvent* event)
    {
        if (event->type() == QAccessible::ObjectShow) {
            const QAccessibleInterface* node = event->accessibleInterface();
            if (node && (node->role() == QAccessible::Notification || node->role() == QAccessible::AlertMessage))
                s_told.append(node->text(QAccessible::Name));
        }
        if (s_before)
            s_before(event);
    }

    static inline QStringList s_told;
    static inline QAccessible::UpdateHandler s_before = nullptr;
};

} // namespace

class AccountViewsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { ThemeSingleton::instance().setDark(false); }
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void theSheetCleansTheCodeAndSubmitsItOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("submissions");
        QTest::newRow("six digits with a blank") << "424 242" << "424242" << 1;
        QTest::newRow("eight digits keep the first six") << "42424299" << "424242" << 1;
        QTest::newRow("letters and punctuation go") << "4a2-4" << "424" << 0;
        QTest::newRow("other scripts' numerals count") << "٤٢٤٢٤٢" << "٤٢٤٢٤٢" << 1;
    }
    void theSheetCleansTheCodeAndSubmitsItOnce()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(int, submissions);
        AccountHarness h;
        QVERIFY(h.sendCode(QStringLiteral("ada@example.com")).succeeded);
        SignInSheetModel sheet(h.manager.get());
        sheet.setVerificationCode(typed);
        QCOMPARE(sheet.verificationCode(), kept);
        sheet.setVerificationCode(kept); // the field echoes the cleaned text back
        QTRY_VERIFY_WITH_TIMEOUT(!h.manager->isBusy(), 30000);
        QCOMPARE(verifyCount(h), submissions);
    }

    void aFailedCodeCanBeRetypedAndSubmitted()
    {
        AccountHarness h;
        QVERIFY(h.sendCode(QStringLiteral("ada@example.com")).succeeded);
        SignInSheetModel sheet(h.manager.get());
        sheet.setVerificationCode(QStringLiteral("111111"));
        QTRY_COMPARE_WITH_TIMEOUT(verifyCount(h), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(h.manager->errorText().has_value() && !h.manager->isBusy(), 30000);
        QCOMPARE(h.manager->errorTextValue(), QStringLiteral("That code is not right."));
        QVERIFY(!sheet.didAutoSubmitCode());
        sheet.setVerificationCode(QStringLiteral("11111"));
        QVERIFY(!sheet.canVerify());
        sheet.verifyCode(); // five digits: nothing
        sheet.setVerificationCode(QStringLiteral("424242"));
        QTRY_VERIFY_WITH_TIMEOUT(h.manager->isSignedIn(), 30000);
        QCOMPARE(verifyCount(h), 2);
    }

    void resendAndChangeEmail()
    {
        AccountHarness h;
        SignInSheetModel sheet(h.manager.get());
        sheet.setEmailAddress(QStringLiteral("  Ada@Example.com\n"));
        QVERIFY(sheet.canContinue());
        sheet.sendCode();
        QTRY_COMPARE_WITH_TIMEOUT(sheet.step(), SignInSheetModel::Step::code, 30000);
        QCOMPARE(sheet.subtitle(), QStringLiteral("Enter the code sent to ada@example.com."));
        QCOMPARE(bodyEmail(h), QStringLiteral("ada@example.com"));

        sheet.setVerificationCode(QStringLiteral("123"));
        h.service.script(QStringLiteral("/v1/auth/code/start"), LoopbackResponse::json(429, R"({"detail":"Slow down"})"));
        sheet.resend();
        QCOMPARE(sheet.verificationCode(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(h.manager->errorTextValue(), QStringLiteral("Slow down"), 30000);
        QCOMPARE(sheet.step(), SignInSheetModel::Step::code);

        sheet.changeEmail();
        QCOMPARE(sheet.step(), SignInSheetModel::Step::email);
        QCOMPARE(sheet.emailAddress(), QStringLiteral("  Ada@Example.com\n"));
        QCOMPARE(h.manager->pendingEmail(), std::nullopt);
        QVERIFY(!h.manager->hasError());

        SignInSheetModel blank(h.manager.get());
        blank.setEmailAddress(QStringLiteral("   "));
        QVERIFY(!blank.canContinue());
    }

    // Each call of the sheet that fails tells what its error line shows,
    // once, the same failure again too; calls that pass tell nothing.
    void eachFailedCallIsToldOnce()
    {
        AccountHarness h;
        SignInSheetModel sheet(h.manager.get());
        QSignalSpy told(&sheet, &SignInSheetModel::failureShown);
        const auto heard = [&] {
            QStringList texts;
            for (const QList<QVariant>& call : told)
                texts.append(call.first().toString());
            return texts;
        };
        sheet.setEmailAddress(QStringLiteral("not an address"));
        sheet.sendCode();
        sheet.sendCode();
        QCOMPARE(heard(), QStringList(2, QStringLiteral("Enter a valid email address.")));

        h.service.script(QStringLiteral("/v1/auth/code/start"), LoopbackResponse::json(200, "{}"));
        sheet.setEmailAddress(QStringLiteral("ada@example.com"));
        sheet.sendCode();
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 3, 30000);
        QCOMPARE(heard().last(), QStringLiteral("The server’s reply is missing a field it must have."));
        QCOMPARE(heard().last(), sheet.errorText());

        h.service.unscript(QStringLiteral("/v1/auth/code/start"));
        sheet.sendCode();
        QTRY_COMPARE_WITH_TIMEOUT(sheet.step(), SignInSheetModel::Step::code, 30000);
        sheet.setVerificationCode(QStringLiteral("111111"));
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 4, 30000);
        QCOMPARE(heard().last(), QStringLiteral("That code is not right."));
        sheet.setVerificationCode(QStringLiteral("424242"));
        QTRY_VERIFY_WITH_TIMEOUT(h.manager->isSignedIn(), 30000);
        QCOMPARE(told.size(), 4);
    }

    // "Resend" on the sheet's code step, refused by the service: the sheet
    // shows why, a screen reader is told it once as the call ends, and told
    // again when it fails again; one that passes tells nothing.
    void aFailedResendIsToldToAScreenReader()
    {
        AccessibilityOn accessibility;
        AccountHarness h;
        SignInSheetModel sheet(h.manager.get());
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("sheetModel"), &sheet);
        QVERIFY2(qml.loadText(sheetQml()), qPrintable(qml.warnings().join(u'\n')));
        sheet.setEmailAddress(QStringLiteral("ada@example.com"));
        sheet.sendCode();
        QTRY_COMPARE_WITH_TIMEOUT(sheet.step(), SignInSheetModel::Step::code, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(qml.find<QQuickItem>(QStringLiteral("resendButton"))->isEnabled(), 30000);

        ToldToAScreenReader reader;
        // Each resend's call ends in the code field taking the keyboard.
        QSignalSpy ended(&sheet, &SignInSheetModel::focusRequested);
        h.service.script(QStringLiteral("/v1/auth/code/start"), LoopbackResponse::json(429, R"({"detail":"Slow down"})"));
        for (const int tries : {1, 2}) {
            qml.click(qml.find<QQuickItem>(QStringLiteral("resendButton")));
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), tries, 30000);
            QCOMPARE(reader.told(), QStringList(tries, QStringLiteral("Slow down")));
            QCOMPARE(qml.find<QQuickItem>(QStringLiteral("sheetError"))->property("text").toString(),
                     QStringLiteral("Slow down"));
        }
        h.service.unscript(QStringLiteral("/v1/auth/code/start"));
        qml.click(qml.find<QQuickItem>(QStringLiteral("resendButton")));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 3, 30000);
        QVERIFY(!sheet.hasError());
        QCOMPARE(reader.told(), QStringList(2, QStringLiteral("Slow down")));
        QCOMPARE(h.service.requestsTo(QStringLiteral("/v1/auth/code/start")).size(), 4);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The whole way through the tab: sign in through the sheet, which closes
    // itself; the row follows; sign out.
    void signingInAndOutThroughTheTab()
    {
        AccountHarness h;
        AccountSectionModel model(h.manager.get(), [](const QUrl&) { return true; });
        QmlHarness qml;
        // The sign-in sheet is drawn over the tab.
        qml.allowTextOverlap(QStringLiteral("Ombrix account"), QStringLiteral("sheetTitle"));
        qml.setContextObject(QStringLiteral("accountModel"), &model);
        QQuickItem* root = qml.loadText(tabQml(), {}, QSize(620, 360));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QTest::qWait(100);
        QVERIFY(h.service.requests().isEmpty()); // no stored session: no request
        QCOMPARE(model.statusLabel(), QStringLiteral("Signed out"));
        QVERIFY(!qml.find<QQuickItem>(QStringLiteral("rowDivider"))->isVisible());
        QVERIFY(qml.find<QQuickItem>(QStringLiteral("signInButton"))->isVisible());
        qml.saveScreenshot(QStringLiteral("account/tab_signed_out"));

        qml.click(qml.find<QQuickItem>(QStringLiteral("signInButton")));
        QTRY_VERIFY_WITH_TIMEOUT(model.isAuthSheetPresented(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(qml.find<QQuickItem>(QStringLiteral("emailField")), 5000);
        QQuickItem* emailField = qml.find<QQuickItem>(QStringLiteral("emailField"));
        QTRY_VERIFY_WITH_TIMEOUT(emailField->hasActiveFocus(), 5000);
        typeText(qml.window(), QStringLiteral("ada@example.com"));
        QCOMPARE(model.sheet()->emailAddress(), QStringLiteral("ada@example.com"));
        qml.saveScreenshot(QStringLiteral("account/sheet_email_step"));
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(model.sheet()->stepName(), QStringLiteral("code"), 30000);
        QQuickItem* codeField = qml.find<QQuickItem>(QStringLiteral("codeField"));
        QTRY_VERIFY_WITH_TIMEOUT(codeField->hasActiveFocus(), 5000);
        QVERIFY(!qml.find<QQuickItem>(QStringLiteral("verifyButton"))->isEnabled());
        typeText(qml.window(), QStringLiteral("42x4"));
        QCOMPARE(codeField->property("text").toString(), QStringLiteral("424"));
        qml.saveScreenshot(QStringLiteral("account/sheet_code_step"));
        typeText(qml.window(), QStringLiteral("242"));
        QTRY_VERIFY_WITH_TIMEOUT(h.manager->isSignedIn(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isAuthSheetPresented(), 5000);
        QCOMPARE(verifyCount(h), 1);

        QTRY_COMPARE_WITH_TIMEOUT(model.statusLabel(), QStringLiteral("Signed in"), 5000);
        QCOMPARE(model.rowSubtitle(), QStringLiteral("ada@example.com"));
        QTRY_VERIFY_WITH_TIMEOUT(qml.find<QQuickItem>(QStringLiteral("rowDivider"))->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(qml.find<QQuickItem>(QStringLiteral("signOutButton"))->isVisible(), 5000);
        qml.saveScreenshot(QStringLiteral("account/tab_signed_in"));

        // Sign out: the button is disabled while the request runs.
        LoopbackResponse slow = LoopbackResponse::json(200, R"({"ok":true})");
        slow.delayMs = 800;
        h.service.script(QStringLiteral("/v1/auth/logout"), slow);
        qml.click(qml.find<QQuickItem>(QStringLiteral("signOutButton")));
        QTRY_VERIFY_WITH_TIMEOUT(model.buttonIsDisabled(), 5000);
        QVERIFY(!qml.find<QQuickItem>(QStringLiteral("signOutButton"))->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(model.statusLabel(), QStringLiteral("Signed out"), 30000);
        QCOMPARE(model.rowSubtitle(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!qml.find<QQuickItem>(QStringLiteral("rowDivider"))->isVisible(), 5000);
        QCOMPARE(h.storedToken(), std::nullopt);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void showingTheTabRefreshesASignedInAccount()
    {
        AccountHarness h;
        h.signIn();
        h.service.clearRequests();
        AccountSectionModel model(h.manager.get(), [](const QUrl&) { return true; });
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("accountModel"), &model);
        QVERIFY(qml.loadText(tabQml(), {}, QSize(620, 360)));
        QTRY_COMPARE_WITH_TIMEOUT(h.service.requestsTo(QStringLiteral("/v1/me")).size(), 1, 30000);
        QQuickItem* tab = qml.find<QQuickItem>(QStringLiteral("tab"));
        tab->setVisible(false);
        tab->setVisible(true);
        QTRY_COMPARE_WITH_TIMEOUT(h.service.requestsTo(QStringLiteral("/v1/me")).size(), 2, 30000);

        // A failure of the manager shows in the tab's error line.
        h.service.script(QStringLiteral("/v1/me"), LoopbackResponse::json(500, R"({"detail":"Service unavailable"})"));
        model.shown();
        QTRY_VERIFY_WITH_TIMEOUT(qml.find<QQuickItem>(QStringLiteral("accountError"))->isVisible(), 30000);
        QCOMPARE(qml.find<QQuickItem>(QStringLiteral("accountError"))->property("text").toString(), QStringLiteral("Service unavailable"));
        QVERIFY(model.isSignedIn());
        qml.saveScreenshot(QStringLiteral("account/tab_error"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void withoutAHostedServiceTheTabOffersNoSignIn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void withoutAHostedServiceTheTabOffersNoSignIn()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        AccountHarness h;
        h.endpoint = std::nullopt; // a build without a hosted service
        AccountSectionModel model(h.manager.get(), [](const QUrl&) { return true; });
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("accountModel"), &model);
        QVERIFY2(qml.loadText(tabQml(), {}, QSize(620, 360)), qPrintable(qml.warnings().join(u'\n')));

        QVERIFY(!qml.find<QQuickItem>(QStringLiteral("signInButton"))->isVisible());
        QVERIFY(!qml.find<QQuickItem>(QStringLiteral("signOutButton"))->isVisible());
        QCOMPARE(model.rowSubtitle(), QStringLiteral("Not available in this build"));
        QCOMPARE(model.statusLabel(), QStringLiteral("Not available"));
        // Nothing the tab does reaches for a service that is not there.
        model.pressAccountButton();
        QVERIFY(!model.isAuthSheetPresented());
        model.shown();
        QTest::qWait(100);
        QVERIFY(!model.hasError());
        QVERIFY(!qml.find<QQuickItem>(QStringLiteral("accountError"))->isVisible());
        QVERIFY(h.service.requests().isEmpty());
        qml.saveScreenshot(dark ? QStringLiteral("account/tab_unavailable_dark") : QStringLiteral("account/tab_unavailable_light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void theSheetStaysLightInEitherAppearance_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theSheetStaysLightInEitherAppearance()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        AccountHarness h;
        h.manager->verifyCode(QStringLiteral("1"), QStringLiteral("x"), {}); // an error line to show
        SignInSheetModel sheet(h.manager.get());
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("sheetModel"), &sheet);
        QQuickItem* root = qml.loadText(sheetQml());
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QCOMPARE(root->width(), 430.0);
        const QVariantMap theme = ThemeSingleton::instance().palette(false);
        QCOMPARE(root->property("color").value<QColor>(), QColor(Qt::white));
        QCOMPARE(qml.find<QQuickItem>(QStringLiteral("sheetTitle"))->property("color").value<QColor>().rgba(),
                 SettingsStyle::color(QStringLiteral("text"), false).rgba());
        // The field's text and its box are light too (a field in the window's
        // dark colours would sit on the white sheet).
        QQuickItem* email = qml.find<QQuickItem>(QStringLiteral("emailField"));
        QCOMPARE(email->property("color").value<QColor>().rgba(), SettingsStyle::color(QStringLiteral("text"), false).rgba());
        QCOMPARE(email->property("background").value<QQuickItem*>()->property("color").value<QColor>(),
                 theme.value(QStringLiteral("inputFill")).value<QColor>());
        QVERIFY(qml.find<QQuickItem>(QStringLiteral("sheetError"))->isVisible());
        // What the window shows at the sheet's corner is its fill.
        const QImage shot = qml.grab();
        QCOMPARE(shot.pixelColor(4, 4).rgb(), QColor(Qt::white).rgb());
        qml.saveScreenshot(dark ? QStringLiteral("account/sheet_dark_desktop") : QStringLiteral("account/sheet_light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

private:
    static QString bodyEmail(const AccountHarness& h)
    {
        return QJsonDocument::fromJson(h.service.requestsTo(QStringLiteral("/v1/auth/code/start")).value(0).body)
            .object().value(QStringLiteral("email")).toString();
    }
};

QTEST_MAIN(AccountViewsTest)
#include "tst_account_views.moc"
