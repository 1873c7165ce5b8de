#pragma once

#include "Core/Account/OmbrixAuthManager.h"
#include "Core/Account/OmbrixSessionToken.h"
#include "Platform/HttpClient.h"
#include "Platform/SecretStore.h"
#include "Platform/SettingsStore.h"
#include "helpers/OmbrixStandIn.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// An account manager over the hosted stand-in, fresh settings and a secret
// store of the test's choosing (in memory unless one is given).
struct AccountHarness {
    OmbrixStandIn service;
    HttpClient http;
    QTemporaryDir dir;
    SettingsStore settings{QDir(dir.path()).filePath(QStringLiteral("settings.json"))};
    InMemorySecretStore memory;
    SecretStore* secrets = &memory;
    QStringList aliases;
    std::optional<QString> endpoint;
    std::unique_ptr<OmbrixAuthManager> manager;

    explicit AccountHarness(SecretStore* store = nullptr)
    {
        if (store)
            secrets = store;
        endpoint = service.baseUrl();
        manager = std::make_unique<OmbrixAuthManager>(environment());
    }

    OmbrixAuthEnvironment environment()
    {
        return {&settings,
                secrets,
                &http,
                [this] { return endpoint; },
                [] { return QStringLiteral("Ada's Laptop"); },
                [this](const QString& id) { aliases.append(id); },
                [] { return QDateTime::currentDateTime(); }};
    }

    std::optional<QString> storedToken() { return OmbrixSessionToken::read(*secrets); }

    // Runs an action and waits for its completion.
    OmbrixAuthActionResult sendCode(const QString& email)
    {
        std::optional<OmbrixAuthActionResult> result;
        manager->sendCode(email, [&result](const OmbrixAuthActionResult& r) { result = r; });
        waitFor(result);
        return result.value_or(OmbrixAuthActionResult{});
    }
    OmbrixAuthActionResult verify(const QString& code, const std::optional<QString>& email = std::nullopt)
    {
        std::optional<OmbrixAuthActionResult> result;
        manager->verifyCode(code, email, [&result](const OmbrixAuthActionResult& r) { result = r; });
        waitFor(result);
        return result.value_or(OmbrixAuthActionResult{});
    }
    void refresh()
    {
        bool done = false;
        manager->refreshAccount([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    }
    void signOut()
    {
        bool done = false;
        manager->signOut([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    }
    // Signs in through the stand-in with its code.
    void signIn(const QString& email = QStringLiteral("ada@example.com"))
    {
        QVERIFY(sendCode(email).succeeded);
        QVERIFY(verify(OmbrixStandIn::code()).succeeded);
        QVERIFY(manager->isSignedIn());
    }

    template <typename T>
    static void waitFor(const std::optional<T>& value)
    {
        QTRY_VERIFY_WITH_TIMEOUT(value.has_value(), 30000);
    }
};
