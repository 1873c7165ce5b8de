#include "Views/Account/SignInSheetModel.h"

#include "Core/Account/OmbrixAuthManager.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
} // namespace

SignInSheetModel::SignInSheetModel(OmbrixAuthManager* manager, QObject* parent) : QObject(parent), m_manager(manager)
{
    if (m_manager) {
        m_wasSignedIn = m_manager->isSignedIn();
        connect(m_manager, &OmbrixAuthManager::changed, this, &SignInSheetModel::managerChanged);
    }
}

void SignInSheetModel::managerChanged()
{
    const bool signedIn = m_manager && m_manager->isSignedIn();
    if (signedIn && !m_wasSignedIn) {
        QTimer::singleShot(dismissDelayMs, this, [this] { emit dismissRequested(); });
    }
    m_wasSignedIn = signedIn;
    emit changed();
}

void SignInSheetModel::tellFailure(const OmbrixAuthActionResult& result)
{
    if (!result.succeeded && hasError())
        emit failureShown(errorText());
}

QString SignInSheetModel::cleanedCode(const QString& text)
{
    const QList<uint> numerals = OmbrixAuthRules::numericCharacters(text).toUcs4();
    QString cleaned;
    for (qsizetype i = 0; i < numerals.size() && i < 6; ++i)
        cleaned.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&numerals[i]), 1));
    return cleaned;
}

QString SignInSheetModel::verificationCodeTrimmed() const
{
    return cleanedCode(m_verificationCode);
}

bool SignInSheetModel::canVerify() const
{
    return verificationCodeTrimmed().toUcs4().size() == 6;
}

bool SignInSheetModel::isBusy() const
{
    return m_manager && m_manager->isBusy();
}

QString SignInSheetModel::errorText() const
{
    return m_manager ? m_manager->errorTextValue() : QString();
}

bool SignInSheetModel::hasError() const
{
    return m_manager && m_manager->hasError();
}

QString SignInSheetModel::title() const
{
    return m_step == Step::email ? tr("Sign in to Ombrix") : tr("Check your email");
}

QString SignInSheetModel::subtitle() const
{
    if (m_step == Step::email)
        return tr("Enter your email and Ombrix will send a 6 digit code.");
    QString address = m_verificationEmail.value_or(QString());
    if (address.isEmpty() && m_manager)
        address = m_manager->pendingEmailText();
    if (address.isEmpty())
        address = emailAddressTrimmed();
    return tr("Enter the code sent to %1.").arg(address);
}

void SignInSheetModel::setEmailAddress(const QString& text)
{
    if (text == m_emailAddress)
        return;
    m_emailAddress = text;
    emit changed();
}

void SignInSheetModel::setVerificationCode(const QString& text)
{
    const QString cleaned = cleanedCode(text);
    const bool differs = cleaned != m_verificationCode || cleaned != text;
    m_verificationCode = cleaned;
    if (differs)
        emit changed();
    if (cleaned.toUcs4().size() == 6 && !m_didAutoSubmitCode && !isBusy()) {
        m_didAutoSubmitCode = true;
        verifyCode();
    }
}

void SignInSheetModel::appear()
{
    if (m_manager) {
        if (const std::optional<QString> known = m_manager->signedInEmail()) {
            m_emailAddress = *known;
            emit changed();
        }
    }
    emit focusRequested(m_step == Step::code ? QStringLiteral("code") : QStringLiteral("email"));
}

void SignInSheetModel::sendCode()
{
    const QString address = emailAddressTrimmed();
    if (address.isEmpty() || !m_manager)
        return;
    QPointer<SignInSheetModel> self(this);
    m_manager->sendCode(address, [self, address](const OmbrixAuthActionResult& result) {
        if (!self || !self->m_manager)
            return;
        self->tellFailure(result);
        if (!self->m_manager->canVerifyCode())
            return;
        const QString pending = self->m_manager->pendingEmailText();
        self->m_verificationEmail = pending.isEmpty() ? address : pending;
        self->m_verificationCode.clear();
        self->m_didAutoSubmitCode = false;
        self->m_step = Step::code;
        emit self->changed();
        emit self->focusRequested(QStringLiteral("code"));
    });
}

void SignInSheetModel::verifyCode()
{
    if (!canVerify() || !m_manager)
        return;
    std::optional<QString> address = m_verificationEmail;
    if (!address && m_manager->pendingEmail())
        address = m_manager->pendingEmail();
    if (!address) {
        m_step = Step::email;
        emit changed();
        emit focusRequested(QStringLiteral("email"));
        return;
    }
    QPointer<SignInSheetModel> self(this);
    m_manager->verifyCode(verificationCodeTrimmed(), address, [self](const OmbrixAuthActionResult& result) {
        if (!self || !self->m_manager)
            return;
        if (self->m_manager->errorText())
            self->m_didAutoSubmitCode = false;
        self->tellFailure(result);
    });
}

void SignInSheetModel::resend()
{
    if (!m_manager)
        return;
    m_didAutoSubmitCode = false;
    m_verificationCode.clear();
    emit changed();
    const QString address = m_verificationEmail.value_or(emailAddressTrimmed());
    QPointer<SignInSheetModel> self(this);
    m_manager->sendCode(address, [self](const OmbrixAuthActionResult& result) {
        if (!self || !self->m_manager)
            return;
        if (self->m_manager->pendingEmail())
            self->m_verificationEmail = self->m_manager->pendingEmail();
        emit self->changed();
        emit self->focusRequested(QStringLiteral("code"));
        self->tellFailure(result);
    });
}

void SignInSheetModel::changeEmail()
{
    if (m_manager)
        m_manager->useDifferentEmail();
    m_verificationEmail.reset();
    m_verificationCode.clear();
    m_didAutoSubmitCode = false;
    m_step = Step::email;
    emit changed();
    emit focusRequested(QStringLiteral("email"));
}
