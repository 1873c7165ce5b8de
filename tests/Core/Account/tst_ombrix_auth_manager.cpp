// The account manager against the hosted stand-in: sign-in with an e-mail
// and a one-time code, the refresh of the profile, sign-out, the busy gate,
// the local checks and how the service's answers become what the views show.

#include "Core/Account/AccountTestSupport.h"
#include "Platform/Logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject bodyOf(const LoopbackRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class OmbrixAuthManagerTest : public QObject {
    Q_OBJECT

private slots:
    void sendCodeThenVerifySignsIn()
    {
        AccountHarness h;
        OmbrixAuthManager& m = *h.manager;
        QCOMPARE(m.statusText(), QStringLiteral("Signed out"));
        QCOMPARE(m.displayIdentity(), QStringLiteral("Not signed in"));

        const QDateTime before = QDateTime::currentDateTime();
        QCOMPARE(h.sendCode(QStringLiteral("  Ada@Example.COM \n")), OmbrixAuthActionResult::success(QStringLiteral("/v1/auth/code/start")));
        const LoopbackRequest start = h.service.requestsTo(QStringLiteral("/v1/auth/code/start")).value(0);
        QCOMPARE(bodyOf(start), (QJsonObject{{"email", "ada@example.com"}}));
        QVERIFY(start.header("authorization").isEmpty());
        QCOMPARE(m.pendingEmail(), std::optional<QString>(QStringLiteral("ada@example.com")));
        QCOMPARE(m.statusText(), QStringLiteral("Code sent to ada@example.com."));
        QVERIFY(m.canVerifyCode());
        QVERIFY(m.codeExpiresAt() && *m.codeExpiresAt() >= before.addSecs(599));
        QVERIFY(!m.isSignedIn());

        QCOMPARE(h.verify(QStringLiteral("42-42-42")), OmbrixAuthActionResult::success(QStringLiteral("/v1/auth/code/verify")));
        const LoopbackRequest verify = h.service.requestsTo(QStringLiteral("/v1/auth/code/verify")).value(0);
        QCOMPARE(bodyOf(verify), (QJsonObject{{"email", "ada@example.com"}, {"code", "424242"}, {"device_name", "Ada's Laptop"}}));
        QCOMPARE(h.storedToken(), std::optional<QString>(h.service.issuedToken()));
        QVERIFY(m.isSignedIn());
        QCOMPARE(m.user()->email, QStringLiteral("ada@example.com"));
        QCOMPARE(m.pendingEmail(), std::nullopt);
        QCOMPARE(m.codeExpiresAt(), std::nullopt);
        QCOMPARE(m.statusText(), QStringLiteral("Signed in."));
        QCOMPARE(m.errorText(), std::nullopt);
        QCOMPARE(h.settings.stringValue(QStringLiteral("ombrixAccountEmail")), std::optional<QString>(QStringLiteral("ada@example.com")));
        QCOMPARE(h.aliases, QStringList{h.service.userId()});
        QCOMPARE(h.settings.stringValue(QStringLiteral("ombrixAnalyticsAliasedUserId")), std::optional<QString>(h.service.userId()));

        // The same account again links the analytics identity no second time.
        QVERIFY(h.sendCode(QStringLiteral("ada@example.com")).succeeded);
        QVERIFY(h.verify(OmbrixStandIn::code()).succeeded);
        QCOMPARE(h.aliases.size(), 1);
    }

    void refreshUsesTheStoredBearer()
    {
        AccountHarness h;
        OmbrixSessionToken::store(h.memory, QStringLiteral("sess-earlier-3f9a77c0"));
        h.service.acceptToken(QStringLiteral("sess-earlier-3f9a77c0"));
        h.refresh();
        const LoopbackRequest me = h.service.requestsTo(QStringLiteral("/v1/me")).value(0);
        QCOMPARE(me.method, QByteArray("GET"));
        QCOMPARE(me.header("authorization"), QByteArray("Bearer sess-earlier-3f9a77c0"));
        QCOMPARE(me.header("content-type"), QByteArray("application/json"));
        QCOMPARE(me.header("accept"), QByteArray("application/json"));
        QVERIFY(h.manager->isSignedIn());
        QCOMPARE(h.manager->statusText(), QStringLiteral("Signed in."));
        QVERIFY(h.manager->hasLoadedStoredSession());
    }

    void aRejectedRefreshSignsOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403 with a detail") << 403;
    }
    void aRejectedRefreshSignsOut()
    {
        QFETCH(int, status);
        AccountHarness h;
        h.signIn();
        h.service.script(QStringLiteral("/v1/me"), LoopbackResponse::json(status, R"({"detail":"Token revoked"})"));
        h.refresh();
        QCOMPARE(h.manager->statusText(), QStringLiteral("Session expired. Sign in again."));
        QCOMPARE(h.manager->errorText(), std::nullopt);
        QVERIFY(!h.manager->isSignedIn());
        QCOMPARE(h.manager->user(), std::nullopt);
        QCOMPARE(h.storedToken(), std::nullopt);
        QVERIFY(!h.manager->isBusy());
    }

    void aServerErrorOnRefreshKeepsTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("500 without a detail") << 500 << QByteArray("<html>oops</html>") << "Ombrix sign-in failed (500).";
        QTest::newRow("500 with a detail") << 500 << QByteArray(R"({"detail":"Database unavailable"})") << "Database unavailable";
        // A detail that echoes the session token never shows it.
        QTest::newRow("500 echoing the token") << 500 << QByteArray(R"({"detail":"No session for TOKEN here"})")
                                               << "No session for <redacted> here";
    }
    void aServerErrorOnRefreshKeepsTheSession()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        AccountHarness h;
        h.signIn();
        const QString token = *h.storedToken();
        body.replace("TOKEN", token.toUtf8());
        h.service.script(QStringLiteral("/v1/me"), LoopbackResponse::json(status, body));
        h.refresh();
        QCOMPARE(h.manager->errorText(), std::optional<QString>(shown));
        QVERIFY(h.manager->isSignedIn());
        QCOMPARE(h.storedToken(), std::optional<QString>(token));
        QCOMPARE(h.manager->statusText(), QStringLiteral("Signed in.")); // not empty, so left as it was
    }

    void signOutEndsTheSessionAndKeepsTheEmail()
    {
        AccountHarness h;
        h.signIn();
        const QString token = *h.storedToken();
        h.signOut();
        const LoopbackRequest logout = h.service.requestsTo(QStringLiteral("/v1/auth/logout")).value(0);
        QCOMPARE(logout.header("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(h.storedToken(), std::nullopt);
        QVERIFY(!h.manager->isSignedIn());
        QCOMPARE(h.manager->statusText(), QStringLiteral("Signed out."));
        QCOMPARE(h.manager->displayIdentity(), QStringLiteral("ada@example.com"));
        QCOMPARE(h.manager->signedInEmail(), std::optional<QString>(QStringLiteral("ada@example.com")));

        // Without a token there is nothing to tell the service.
        h.service.clearRequests();
        h.signOut();
        QVERIFY(h.service.requests().isEmpty());
        QCOMPARE(h.manager->statusText(), QStringLiteral("Signed out."));
    }

    void aFailedSignOutKeepsTheSessionUnlessItWasRejected()
    {
        AccountHarness h;
        h.signIn();
        h.service.script(QStringLiteral("/v1/auth/logout"), LoopbackResponse::json(502, ""));
        h.signOut();
        QVERIFY(h.manager->isSignedIn());
        QVERIFY(h.storedToken());
        QCOMPARE(h.manager->errorText(), std::optional<QString>(QStringLiteral("Ombrix sign-in failed (502).")));

        h.service.script(QStringLiteral("/v1/auth/logout"), LoopbackResponse::json(401, ""));
        h.signOut();
        QVERIFY(!h.manager->isSignedIn());
        QCOMPARE(h.storedToken(), std::nullopt);
        QCOMPARE(h.manager->statusText(), QStringLiteral("Signed out."));
    }

    void localChecksNeedNoRequest_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("email"); // null: none given
        QTest::addColumn<QString>("errorType");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no @") << "send" << "ada.example.com" << QString() << "invalid_email" << "Enter a valid email address.";
        QTest::newRow("no dot") << "send" << "ada@example" << QString() << "invalid_email" << "Enter a valid email address.";
        QTest::newRow("space inside") << "send" << "ada @example.com" << QString() << "invalid_email" << "Enter a valid email address.";
        QTest::newRow("five digits") << "verify" << "12345" << "ada@example.com" << "invalid_code" << "Enter the 6 digit code.";
        QTest::newRow("seven digits") << "verify" << "1234567" << "ada@example.com" << "invalid_code" << "Enter the 6 digit code.";
        QTest::newRow("no address yet") << "verify" << "123 456" << QString() << "missing_email" << "Start with your email first.";
        QTest::newRow("bad address") << "verify" << "123456" << "nobody" << "invalid_email" << "Enter a valid email address.";
    }
    void localChecksNeedNoRequest()
    {
        QFETCH(QString, action);
        QFETCH(QString, input);
        QFETCH(QString, email);
        QFETCH(QString, errorType);
        QFETCH(QString, shown);
        AccountHarness h;
        const OmbrixAuthActionResult result = action == QLatin1String("send")
            ? h.sendCode(input)
            : h.verify(input, email.isNull() ? std::nullopt : std::optional(email));
        QCOMPARE(result.errorType, std::optional(errorType));
        QCOMPARE(result.analyticsProps().keys(), (QStringList{"endpoint", "error_type", "outcome"}));
        QCOMPARE(h.manager->errorText(), std::optional(shown));
        QCOMPARE(h.manager->statusText(), QStringLiteral("Signed out"));
        QVERIFY(!h.manager->isBusy());
        QVERIFY(h.service.requests().isEmpty());
    }

    void addressRulesAndCodes()
    {
        QVERIFY(OmbrixAuthRules::isLikelyEmail(QStringLiteral("a@b.")));
        QCOMPARE(OmbrixAuthRules::numericCharacters(QStringLiteral("12 3-4a5٦")), QStringLiteral("12345٦"));
        AccountHarness h;
        QVERIFY(h.sendCode(QStringLiteral("first@example.com")).succeeded);
        // A given address wins over the pending one.
        QVERIFY(h.verify(QStringLiteral("424 242"), QStringLiteral(" Second@Example.com")).succeeded);
        QCOMPARE(bodyOf(h.service.requestsTo(QStringLiteral("/v1/auth/code/verify")).value(0)).value(QStringLiteral("email")).toString(),
                 QStringLiteral("second@example.com"));
    }

    void answersBecomeOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("errorType");
        QTest::addColumn<QString>("bucket"); // null: none
        QTest::newRow("404 Not found") << 404 << QByteArray(R"({"detail":"Not found"})") << "Not found" << "endpoint_not_found" << "not_found";
        QTest::newRow("422 blank detail") << 422 << QByteArray(R"({"detail":"   "})") << "Ombrix sign-in failed (422)." << "http_error" << QString();
        QTest::newRow("503 html") << 503 << QByteArray("<html>busy</html>") << "Ombrix sign-in failed (503)." << "server_error" << QString();
        QTest::newRow("400 detail") << 400 << QByteArray(R"({"detail":"Too many codes"})") << "Too many codes" << "bad_request" << "other_backend_error";
        QTest::newRow("409") << 409 << QByteArray("{}") << "Ombrix sign-in failed (409)." << "conflict" << QString();
        QTest::newRow("403 json detail") << 403 << QByteArray(R"({"detail":"Blocked"})") << "Your session could not be verified." << "unauthorized" << QString();
        QTest::newRow("200 without expires") << 200 << QByteArray(R"({"ok":true})") << QString() << "unknown_error" << QString();
    }
    void answersBecomeOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QFETCH(QString, errorType);
        QFETCH(QString, bucket);
        AccountHarness h;
        h.service.script(QStringLiteral("/v1/auth/code/start"), LoopbackResponse::json(status, body));
        const OmbrixAuthActionResult result = h.sendCode(QStringLiteral("ada@example.com"));
        QVERIFY(!result.succeeded);
        QCOMPARE(result.errorType, std::optional(errorType));
        QCOMPARE(result.backendDetailBucket, bucket.isNull() ? std::nullopt : std::optional(bucket));
        QCOMPARE(result.endpoint, std::optional<QString>(QStringLiteral("/v1/auth/code/start")));
        if (status != 200 && status != 403)
            QCOMPARE(result.httpStatus, std::optional(status));
        if (!shown.isNull())
            QCOMPARE(h.manager->errorText(), std::optional(shown));
        QVERIFY(h.manager->errorText());
        QCOMPARE(h.manager->pendingEmail(), std::nullopt);
        QVERIFY(!h.manager->canVerifyCode());
    }

    void withoutABaseURLNothingIsSent()
    {
        AccountHarness h;
        h.endpoint = std::nullopt;
        const OmbrixAuthActionResult result = h.sendCode(QStringLiteral("ada@example.com"));
        QCOMPARE(result.errorType, std::optional<QString>(QStringLiteral("client_error")));
        QCOMPARE(h.manager->errorText(), std::optional<QString>(QStringLiteral("Invalid Ombrix backend URL.")));
        QCOMPARE(h.manager->statusText(), QStringLiteral("Signed out"));
    }

    void aTimeOutIsReportedAsSuch()
    {
        AccountHarness h;
        LoopbackResponse hang;
        hang.hang = true;
        h.service.script(QStringLiteral("/v1/auth/code/start"), hang);
        const OmbrixAuthActionResult result = h.sendCode(QStringLiteral("ada@example.com"));
        QCOMPARE(result.errorType, std::optional<QString>(QStringLiteral("timeout")));
        QVERIFY(h.manager->errorText());
    }

    // One account request at a time: a second one changes nothing.
    void aSecondActionWhileOneRunsIsTurnedAway()
    {
        AccountHarness h;
        QVERIFY(h.sendCode(QStringLiteral("ada@example.com")).succeeded);
        std::optional<OmbrixAuthActionResult> verified;
        h.service.script(QStringLiteral("/v1/auth/code/verify"), [&] {
            LoopbackResponse r = LoopbackResponse::json(200, R"({"session_token":"sess-slow-0c4d1e2f","user":{"id":"u1","email":"ada@example.com"}})");
            r.delayMs = 1500;
            return r;
        }());
        h.manager->verifyCode(QStringLiteral("424242"), std::nullopt, [&](const OmbrixAuthActionResult& r) { verified = r; });
        QVERIFY(h.manager->isBusy());
        std::optional<OmbrixAuthActionResult> second;
        h.manager->sendCode(QStringLiteral("other@example.com"), [&](const OmbrixAuthActionResult& r) { second = r; });
        QVERIFY(second); // at once
        QCOMPARE(second->errorType, std::optional<QString>(QStringLiteral("request_in_progress")));
        bool signedOut = false;
        h.manager->signOut([&] { signedOut = true; });
        QVERIFY(signedOut);
        QCOMPARE(h.manager->errorText(), std::nullopt);
        AccountHarness::waitFor(verified);
        QVERIFY(verified->succeeded);
        QVERIFY(h.manager->isSignedIn());
        QCOMPARE(h.service.requestsTo(QStringLiteral("/v1/auth/logout")).size(), 0);
    }

    void withoutASecretServiceSignInFailsVisibly()
    {
        AccountHarness h;
        QVERIFY(h.sendCode(QStringLiteral("ada@example.com")).succeeded);
        h.memory.setAvailable(false);
        const OmbrixAuthActionResult result = h.verify(OmbrixStandIn::code());
        QVERIFY(!result.succeeded);
        QCOMPARE(result.errorType, std::optional<QString>(QStringLiteral("client_error")));
        QVERIFY2(h.manager->errorText().value_or(QString()).contains(QLatin1String("Secret Service")),
                 qPrintable(h.manager->errorText().value_or(QString())));
        QVERIFY(!h.manager->isSignedIn());
        QCOMPARE(h.manager->user(), std::nullopt);
    }

    void theStoredSessionIsLookedAtOnce()
    {
        AccountHarness h;
        OmbrixSessionToken::store(h.memory, QStringLiteral("sess-stored-77aa11bb"));
        h.service.acceptToken(QStringLiteral("sess-stored-77aa11bb"));
        QSignalSpy changes(h.manager.get(), &OmbrixAuthManager::changed);
        h.manager->loadStoredSessionIfNeeded();
        h.manager->loadStoredSessionIfNeeded();
        QVERIFY(h.manager->hasLoadedStoredSession());
        QTRY_VERIFY_WITH_TIMEOUT(h.manager->isSignedIn(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.manager->isRestoringStoredSession(), 30000);
        h.manager->loadStoredSessionIfNeeded();
        h.manager->waitForWorker();
        QTest::qWait(50);
        QCOMPARE(h.service.requestsTo(QStringLiteral("/v1/me")).size(), 1);
        QVERIFY(!changes.isEmpty());

        // Becoming active refreshes a signed-in account.
        h.manager->applicationBecameActive();
        QTRY_COMPARE_WITH_TIMEOUT(h.service.requestsTo(QStringLiteral("/v1/me")).size(), 2, 30000);
    }

    void withoutAStoredSessionNothingIsAsked()
    {
        AccountHarness h;
        LogCapture console;
        h.manager->loadStoredSessionIfNeeded();
        QTRY_COMPARE_WITH_TIMEOUT(h.manager->statusText(), QStringLiteral("Signed out"), 30000);
        h.manager->waitForWorker();
        h.manager->applicationBecameActive();
        h.refresh();
        QTest::qWait(50);
        QVERIFY(h.service.requests().isEmpty());
        QVERIFY(console.contains(QStringLiteral("[OmbrixAuthManager] Session token read failed: no key stored in the keyring")));
    }
};

QTEST_GUILESS_MAIN(OmbrixAuthManagerTest)
#include "tst_ombrix_auth_manager.moc"
