#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class OmbrixAuthManager;
struct OmbrixAuthActionResult;

// The sign-in sheet's state and rules: the e-mail step, then the code step
// with its automatic submission of a complete code. It drives the account
// manager and decides its next step from the manager's fields after each
// call; every message it shows is the manager's error text, which a screen
// reader is told as each call that failed ends (failureShown). Built afresh
// for each presentation. GUI thread only.
class SignInSheetModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString step READ stepName NOTIFY changed)
    Q_PROPERTY(QString emailAddress READ emailAddress WRITE setEmailAddress NOTIFY changed)
    Q_PROPERTY(QString verificationCode READ verificationCode WRITE setVerificationCode NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)

public:
    enum class Step { email, code };

    explicit SignInSheetModel(OmbrixAuthManager* manager, QObject* parent = nullptr);

    Step step() const { return m_step; }
    QString stepName() const { return m_step == Step::email ? QStringLiteral("email") : QStringLiteral("code"); }
    QString emailAddress() const { return m_emailAddress; }
    void setEmailAddress(const QString& text);
    QString verificationCode() const { return m_verificationCode; }
    // The code-field reaction: keeps the first six numeric characters and
    // submits them once when complete and no request runs.
    void setVerificationCode(const QString& text);
    const std::optional<QString>& verificationEmail() const { return m_verificationEmail; }
    bool didAutoSubmitCode() const { return m_didAutoSubmitCode; }

    QString emailAddressTrimmed() const { return m_emailAddress.trimmed(); }
    // The numeric characters of the code field, at most six.
    QString verificationCodeTrimmed() const;
    static QString cleanedCode(const QString& text);

    QString title() const;
    QString subtitle() const;
    bool canContinue() const { return !emailAddressTrimmed().isEmpty(); }
    bool canVerify() const;
    bool isBusy() const;
    QString errorText() const;
    bool hasError() const;

    // When the sheet is shown: the known e-mail fills the field and the
    // focus goes to the step's field.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void verifyCode();
    Q_INVOKABLE void resend();
    Q_INVOKABLE void changeEmail();

    static constexpr int dismissDelayMs = 250;

signals:
    void changed();
    // Move the keyboard focus to "email" or "code".
    void focusRequested(const QString& field);
    // The account is signed in: the presenter closes the sheet.
    void dismissRequested();
    // A call of the sheet failed, and the error line shows `text`: once for
    // each (the same text again for a call that failed again).
    void failureShown(const QString& text);

private:
    void managerChanged();
    // After a call to the manager: failureShown when it failed with an error to show.
    void tellFailure(const OmbrixAuthActionResult& result);

    QPointer<OmbrixAuthManager> m_manager;
    Step m_step = Step::email;
    QString m_emailAddress;
    std::optional<QString> m_verificationEmail;
    QString m_verificationCode;
    bool m_didAutoSubmitCode = false;
    bool m_wasSignedIn = false;
};
