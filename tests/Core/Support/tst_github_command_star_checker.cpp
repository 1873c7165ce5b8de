#include "Core/Support/GitHubCommandStarChecker.h"
#include "Platform/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers each command from a table; records what ran.
struct ScriptedGh {
    QMap<QString, LoginShellResult> answers;
    QStringList ran;
    GitHubCommandStarChecker::Run run()
    {
        return [this](const QString& command, double) {
            ran.append(command);
            return answers.value(command, LoginShellResult{{}, QStringLiteral("gh: command not found"), 127});
        };
    }
};

const QString kVersion = QStringLiteral("gh --version");
const QString kProbe = QStringLiteral("gh api user/starred/ombrix/ombrix");
const QString kStar = QStringLiteral("gh api -X PUT user/starred/ombrix/ombrix");
const QString kCount = QStringLiteral("gh api repos/ombrix/ombrix --jq .stargazers_count");

} // namespace

class GitHubCommandStarCheckerTest : public QObject {
    Q_OBJECT

private slots:
    void checks_data()
    {
        QTest::addColumn<int>("versionExit");
        QTest::addColumn<int>("probeExit");
        QTest::addColumn<QString>("probeError");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QVariantMap>("properties"); // without the duration
        QTest::newRow("gh missing") << 127 << 0 << QString() << "unavailable"
                                    << QVariantMap{{"gh_installed", false}, {"gh_authenticated", false}};
        QTest::newRow("not signed in") << 0 << 1 << "To get started with GitHub CLI, please run:  gh auth login"
                                       << "unavailable"
                                       << QVariantMap{{"gh_installed", true}, {"gh_authenticated", false}};
        QTest::newRow("not starred") << 0 << 1 << "gh: Not Found (HTTP 404)" << "notStarred"
                                     << QVariantMap{{"gh_installed", true}, {"gh_authenticated", true}, {"ombrix_starred", false}};
        QTest::newRow("starred") << 0 << 0 << QString() << "starred"
                                 << QVariantMap{{"gh_installed", true}, {"gh_authenticated", true}, {"ombrix_starred", true}};
        QTest::newRow("probe timed out") << 0 << -2 << "Command timed out after 10s" << "unavailable"
                                         << QVariantMap{{"gh_installed", true}, {"gh_authenticated", true}};
    }
    void checks()
    {
        QFETCH(int, versionExit);
        QFETCH(int, probeExit);
        QFETCH(QString, probeError);
        QFETCH(QVariantMap, properties);
        ScriptedGh gh;
        gh.answers.insert(kVersion, {QStringLiteral("gh version 2.23.0"), {}, versionExit});
        gh.answers.insert(kProbe, {{}, probeError, probeExit});
        GitHubCommandStarChecker checker(gh.run(), [] { return false; });
        const GitHubStarCheck check = checker.check();
        QTEST(GitHubStarCheck::statusText(check.status), "status");
        QVariantMap got = check.analyticsProperties();
        got.remove(QStringLiteral("check_duration_ms"));
        got.remove(QStringLiteral("gh_status"));
        QCOMPARE(got, properties);
    }

    void browserModeRunsNothing()
    {
        ScriptedGh gh;
        GitHubCommandStarChecker checker(gh.run(), [] { return true; });
        const QVariantMap properties = checker.check().analyticsProperties();
        QVERIFY(!properties.contains(QStringLiteral("gh_installed")));
        QVERIFY(!properties.contains(QStringLiteral("gh_authenticated")));
        QCOMPARE(checker.stargazerCount(), std::nullopt);
        QVERIFY(!GitHubStarService::starOmbrix(checker));
        QVERIFY(gh.ran.isEmpty());
    }

    void starAndCount()
    {
        ScriptedGh gh;
        gh.answers.insert(kStar, {{}, {}, 0});
        gh.answers.insert(kCount, {QStringLiteral(" 1234\n"), {}, 0});
        GitHubCommandStarChecker checker(gh.run(), [] { return false; });
        QVERIFY(GitHubStarService::starOmbrix(checker));
        QCOMPARE(checker.stargazerCount(), std::optional<int>(1234));
        QCOMPARE(gh.ran, (QStringList{kStar, kCount}));
        gh.answers.insert(kStar, {{}, QStringLiteral("HTTP 401"), 1});
        QVERIFY(!checker.starOmbrix());
    }

    void countParsing_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<qint64>("count"); // -1: none
        QTest::newRow("digits") << " 1234\n" << qint64(1234);
        QTest::newRow("plus sign") << "+7" << qint64(7);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("text") << "null" << qint64(-1);
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << qint64(-1);
    }
    void countParsing()
    {
        QFETCH(QString, output);
        QFETCH(qint64, count);
        QCOMPARE(GitHubCommandStarChecker::parseCount(output),
                 count < 0 ? std::nullopt : std::optional<qint64>(count));
    }

    void passwordManagerEntrySwitchesToTheBrowser()
    {
        QTemporaryDir dir;
        QVERIFY(!GitHubCommandStarChecker::passwordManagerInstalled(DesktopEntries::fromFolders({dir.path()})));
        QFile entry(QDir(dir.path()).filePath(QStringLiteral("1password.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=1Password\nExec=/opt/1Password/1password\n");
        entry.close();
        QVERIFY(GitHubCommandStarChecker::passwordManagerInstalled(DesktopEntries::fromFolders({dir.path()})));
    }
};

QTEST_GUILESS_MAIN(GitHubCommandStarCheckerTest)
#include "tst_github_command_star_checker.moc"
