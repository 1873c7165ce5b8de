#pragma once

#include "Views/Account/SignInSheetModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class OmbrixAuthManager;

// The Account tab's rules: the account row (subtitle, divider, status dot
// and its one button) follows the account manager; showing the tab
// refreshes the account; "Sign in" presents a fresh sign-in sheet, which
// closes when the manager reports a signed-in account. A build without a
// hosted service says so and offers no sign-in. GUI thread only.
class AccountSectionModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool isServiceAvailable READ isServiceAvailable NOTIFY changed)
    Q_PROPERTY(QString sectionSubtitle READ sectionSubtitle NOTIFY changed)
    Q_PROPERTY(bool showsSignIn READ showsSignIn NOTIFY changed)
    Q_PROPERTY(QString rowSubtitle READ rowSubtitle NOTIFY changed)
    Q_PROPERTY(bool showsDivider READ isSignedIn NOTIFY changed)
    Q_PROPERTY(QString statusState READ statusState NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
    Q_PROPERTY(QString buttonSymbol READ buttonSymbol NOTIFY changed)
    Q_PROPERTY(bool buttonIsLoading READ buttonIsLoading NOTIFY changed)
    Q_PROPERTY(bool buttonIsDisabled READ buttonIsDisabled NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool isAuthSheetPresented READ isAuthSheetPresented NOTIFY sheetChanged)
    Q_PROPERTY(SignInSheetModel* sheet READ sheet NOTIFY sheetChanged)

public:
    // `openURL` opens a web address in the person's browser (the desktop's
    // opener when none is given).
    explicit AccountSectionModel(OmbrixAuthManager* manager, std::function<bool(const QUrl&)> openURL = {},
                                 QObject* parent = nullptr);

    bool isSignedIn() const;
    bool isServiceAvailable() const;
    QString sectionSubtitle() const;
    // "Sign in" shows while signed out in a build with a hosted service.
    bool showsSignIn() const { return !isSignedIn() && isServiceAvailable(); }
    QString rowSubtitle() const;
    QString statusState() const { return isSignedIn() ? QStringLiteral("good") : QStringLiteral("warn"); }
    QString statusLabel() const;
    QString buttonTitle() const;
    QString buttonSymbol() const;
    bool buttonIsLoading() const;
    bool buttonIsDisabled() const;
    QString errorText() const;
    bool hasError() const;
    bool isAuthSheetPresented() const { return m_sheet != nullptr; }
    SignInSheetModel* sheet() const { return m_sheet; }

    static QUrl privacyPolicyURL();

    // The tab is shown: one refresh of the account.
    Q_INVOKABLE void shown();
    // "Sign out" while signed in, else "Sign in".
    Q_INVOKABLE void pressAccountButton();
    // The sheet closed (by itself or with its window).
    Q_INVOKABLE void dismissSheet();
    Q_INVOKABLE void openPrivacyPolicy();

signals:
    void changed();
    void sheetChanged();

private:
    QPointer<OmbrixAuthManager> m_manager;
    std::function<bool(const QUrl&)> m_openURL;
    QPointer<SignInSheetModel> m_sheet;
};
