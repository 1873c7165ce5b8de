#pragma once

#include "Core/Account/OmbrixAuthTypes.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class QThreadPool;
class SecretStore;
class SettingsStore;
struct HttpRequest;

// What the account manager is built from; standard() gives the process's own
// services. Tests hand in an in-memory secret store, settings in a temporary
// folder and a base URL of a loopback stand-in.
struct OmbrixAuthEnvironment {
    SettingsStore* settings = nullptr;
    SecretStore* secrets = nullptr;
    HttpClient* http = nullptr;
    // The hosted base URL, resolved for every request; none when there is
    // nowhere to go.
    std::function<std::optional<QString>()> endpoint;
    // The computer's name as the person knows it, sent when a code is verified.
    std::function<QString()> deviceName;
    // Links the analytics identity to the account id (the analytics service
    // does so only while the person is opted in).
    std::function<void(const QString& userId)> alias;
    std::function<QDateTime()> now;

    static OmbrixAuthEnvironment standard();
};

// The account of the hosted service: sign-in with an e-mail address and a
// six-digit one-time code, the session token in the secret store, the
// signed-in profile refreshed at launch and whenever the application becomes
// active, and sign-out. Lives on the GUI thread, where views read its
// properties; every request and every secret-store access runs on a worker
// thread of its own and the results come back as queued calls, so the GUI
// thread never waits on the network or the Secret Service. Whether a token
// is stored is kept in memory and updated with every read, write and removal.
// One account request runs at a time: a second one returns at once with the
// busy error and changes nothing.
class OmbrixAuthManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY changed)
    Q_PROPERTY(QString pendingEmail READ pendingEmailText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorTextValue NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool hasLoadedStoredSession READ hasLoadedStoredSession NOTIFY changed)
    Q_PROPERTY(bool isRestoringStoredSession READ isRestoringStoredSession NOTIFY changed)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(QString displayIdentity READ displayIdentity NOTIFY changed)
    Q_PROPERTY(bool canVerifyCode READ canVerifyCode NOTIFY changed)

public:
    using Completion = std::function<void(const OmbrixAuthActionResult&)>;

    explicit OmbrixAuthManager(OmbrixAuthEnvironment environment, QObject* parent = nullptr);
    // Waits for the request in flight.
    ~OmbrixAuthManager() override;

    // The process's manager over the standard environment, created on first
    // use (on the GUI thread).
    static OmbrixAuthManager& shared();

    // MARK: State

    const std::optional<OmbrixAuthUser>& user() const { return m_user; }
    const std::optional<QString>& pendingEmail() const { return m_pendingEmail; }
    const std::optional<QDateTime>& codeExpiresAt() const { return m_codeExpiresAt; }
    QString statusText() const { return m_statusText; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    bool isBusy() const { return m_isBusy; }
    bool hasLoadedStoredSession() const { return m_hasLoadedStoredSession; }
    bool isRestoringStoredSession() const { return m_isRestoringStoredSession; }
    // A user is known and a session token is stored.
    bool isSignedIn() const { return m_user && m_hasStoredToken; }
    // The user's e-mail, else the last signed-in e-mail, else "Not signed in".
    QString displayIdentity() const;
    // The user's e-mail, else the last signed-in e-mail, else none.
    std::optional<QString> signedInEmail() const;
    // A code was sent and no error stands.
    bool canVerifyCode() const { return m_pendingEmail && !m_errorText; }

    // Whether this build has a hosted service to sign in to (a usable base URL).
    bool isServiceAvailable() const;

    bool hasUser() const { return m_user.has_value(); }
    QString userEmail() const { return m_user ? m_user->email : QString(); }
    QString pendingEmailText() const { return m_pendingEmail.value_or(QString()); }
    QString errorTextValue() const { return m_errorText.value_or(QString()); }
    bool hasError() const { return m_errorText.has_value(); }

    // MARK: Actions (GUI thread; each completion runs there too)

    // The first call looks at the stored session (and refreshes it when
    // there is one); later calls do nothing.
    Q_INVOKABLE void loadStoredSessionIfNeeded();
    // GET "/v1/me" with the stored token; without one, the signed-out state.
    // A 401 or 403 removes the token: "Session expired. Sign in again."
    void refreshAccount(std::function<void()> done = {});
    Q_INVOKABLE void refresh() { refreshAccount(); }
    // POST "/v1/auth/code/start" for the normalised address.
    void sendCode(const QString& email, Completion done = {});
    // Sends a new code to the pending address, if there is one.
    void resendCode(std::function<void()> done = {});
    // Forgets the pending code so that another address can be given.
    Q_INVOKABLE void useDifferentEmail();
    // POST "/v1/auth/code/verify": the token is stored before the user is set.
    void verifyCode(const QString& code, const std::optional<QString>& email, Completion done = {});
    // POST "/v1/auth/logout", then the token is removed; a failure other than
    // a rejected session keeps the session.
    void signOut(std::function<void()> done = {});
    Q_INVOKABLE void requestSignOut() { signOut(); }
    // Called when the application becomes active: refreshes a signed-in account.
    void applicationBecameActive();

    // The stored session token, read synchronously (never on the GUI thread);
    // for the hosted provider.
    static std::optional<QString> storedSessionToken();

    // Blocks until the worker has nothing left to run (tests, shutdown);
    // the results it posted still arrive through the event loop.
    void waitForWorker();

signals:
    void changed();

private:
    struct AuthFailure {
        QString status; // the token is removed, then the signed-out state set with this status
    };
    using Apply = std::function<void()>;
    // Runs on the worker: the request and the secret-store work. Returns what
    // is applied on the GUI thread on success; throws OmbrixAuthError.
    using Work = std::function<Apply()>;

    void perform(Work work, std::optional<AuthFailure> onAuthFailure,
                 std::function<void(const std::optional<OmbrixAuthError>&)> done);
    void finish(const Apply& apply, const std::optional<OmbrixAuthError>& error, const std::optional<AuthFailure>& onAuthFailure,
                const std::function<void(const std::optional<OmbrixAuthError>&)>& done);
    // Runs `work` on the worker and `then` with its result on the GUI thread.
    template <typename T>
    void onWorker(std::function<T()> work, std::function<void(T)> then);

    // Worker side of a request.
    HttpRequest makeRequest(const QString& path, const QByteArray& method) const;
    QJsonValue send(const HttpRequest& request) const;

    void resetSignedOutState(const QString& status);
    void linkAnalyticsIdentity(const OmbrixAuthUser& user);
    void completed(const Completion& done, const std::optional<OmbrixAuthError>& error, const QString& endpoint);

    OmbrixAuthEnvironment m_env;
    std::optional<OmbrixAuthUser> m_user;
    std::optional<QString> m_pendingEmail;
    std::optional<QDateTime> m_codeExpiresAt;
    QString m_statusText;
    std::optional<QString> m_errorText;
    bool m_isBusy = false;
    bool m_hasLoadedStoredSession = false;
    bool m_isRestoringStoredSession = false;
    bool m_hasStoredToken = false;
    std::unique_ptr<QThreadPool> m_worker; // last: waited for first
};
