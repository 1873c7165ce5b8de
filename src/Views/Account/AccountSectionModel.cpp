#include "Views/Account/AccountSectionModel.h"

#include "Core/Account/OmbrixAuthManager.h"
#include "Platform/DesktopOpener.h"
#include "System/GitHubStarPrompt.h"

#include <QCoreApplication>

namespace {
} // namespace

AccountSectionModel::AccountSectionModel(OmbrixAuthManager* manager, std::function<bool(const QUrl&)> openURL,
                                         QObject* parent)
    : QObject(parent), m_manager(manager), m_openURL(std::move(openURL))
{
    if (!m_openURL)
        m_openURL = [](const QUrl& url) { return DesktopOpener::open(url); };
    if (m_manager)
        connect(m_manager, &OmbrixAuthManager::changed, this, &AccountSectionModel::changed);
}

bool AccountSectionModel::isSignedIn() const
{
    return m_manager && m_manager->isSignedIn();
}

bool AccountSectionModel::isServiceAvailable() const
{
    return m_manager && m_manager->isServiceAvailable();
}

QString AccountSectionModel::sectionSubtitle() const
{
    return isServiceAvailable() || isSignedIn()
        ? tr("Sign in once so that the hosted features stay attached to this computer.")
        : tr("This build has no hosted service, so there is no account to sign in to.");
}

QString AccountSectionModel::rowSubtitle() const
{
    if (isSignedIn())
        return m_manager->displayIdentity();
    return isServiceAvailable() ? QString() : tr("Not available in this build");
}

QString AccountSectionModel::statusLabel() const
{
    if (isSignedIn())
        return tr("Signed in");
    return isServiceAvailable() ? tr("Signed out") : tr("Not available");
}

QString AccountSectionModel::buttonTitle() const
{
    return isSignedIn() ? tr("Sign out") : tr("Sign in");
}

QString AccountSectionModel::buttonSymbol() const
{
    return isSignedIn() ? QStringLiteral("rectangle.portrait.and.arrow.right") : QStringLiteral("person.crop.circle");
}

bool AccountSectionModel::buttonIsLoading() const
{
    return !isSignedIn() && m_manager && m_manager->isBusy() && !m_manager->hasLoadedStoredSession();
}

bool AccountSectionModel::buttonIsDisabled() const
{
    return isSignedIn() && m_manager->isBusy();
}

QString AccountSectionModel::errorText() const
{
    return m_manager ? m_manager->errorTextValue() : QString();
}

bool AccountSectionModel::hasError() const
{
    return m_manager && m_manager->hasError();
}

QUrl AccountSectionModel::privacyPolicyURL()
{
    return QUrl(GitHubStarPromptState::repositoryURL() + QStringLiteral("#privacy"));
}

void AccountSectionModel::shown()
{
    if (m_manager && m_manager->isServiceAvailable())
        m_manager->refreshAccount();
}

void AccountSectionModel::pressAccountButton()
{
    if (!m_manager)
        return;
    if (isSignedIn()) {
        m_manager->signOut();
        return;
    }
    if (m_sheet || !isServiceAvailable())
        return;
    m_sheet = new SignInSheetModel(m_manager, this);
    connect(m_sheet, &SignInSheetModel::dismissRequested, this, &AccountSectionModel::dismissSheet);
    emit sheetChanged();
}

void AccountSectionModel::dismissSheet()
{
    if (!m_sheet)
        return;
    SignInSheetModel* sheet = m_sheet;
    m_sheet = nullptr;
    emit sheetChanged();
    sheet->deleteLater();
}

void AccountSectionModel::openPrivacyPolicy()
{
    const QUrl url = privacyPolicyURL();
    if (url.isValid())
        m_openURL(url);
}
