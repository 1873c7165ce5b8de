// The release-notes sheet in the view harness: a note with every section, in
// the light and the dark window (the sheet itself stays light), at its top
// and scrolled to its end; the built-in note alone; and the controls that
// reach the sheet's model.

#include "helpers/TestPaths.h"

#include "Views/WhatsNew/WhatsNewSheetModel.h"
#include "Platform/SettingsStore.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/QmlHarness.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace {

class BrowserOnlyChecker : public GitHubStarChecker {
public:
    GitHubStarCheck check() override { return {}; }
    std::optional<int> stargazerCount() override { return std::nullopt; }
    bool starOmbrix() override { return false; }
    bool shouldUseBrowser() override { return true; }
};

ReleaseNote fullNote()
{
    ReleaseNote note;
    note.id = u"full"_qs;
    note.version = u"2.6.0"_qs;
    note.title = u"Flow is in beta!"_qs;
    note.highlights = {u"Meet Flow, a new page in beta for your focused hours."_qs,
                       u"Bring your preferred categories into focus. Click the categories above your timeline to dim "
                       "the ones you don't need, in both Day and Week views."_qs};
    note.githubStar = ReleaseNoteGitHubStar{u"Enjoying Ombrix?"_qs,
                                            u"A star on GitHub helps other people find the project."_qs};
    note.showsWeeklyFeedbackSurvey = true;
    note.socialPreview = ReleaseNoteSocialPreview{u"Ombrix"_qs, u"@ombrix"_qs, u"Dec 1, 2026"_qs,
                                                  u"Flow is here: a quieter page for your focused hours."_qs,
                                                  u"https://x.com/ombrix/status/1"_qs};
    note.previewIntro = u"  Flow keeps one task in front of you and lets the rest wait.  "_qs;
    note.betaSignup = ReleaseNoteBetaSignup{u"Join the agents beta"_qs,
                                            u"We're building a view of the coding agents you run each day."_qs,
                                            u"Agents beta sign-ups are open below."_qs};
    note.cta = ReleaseNoteCTA{u"Talk to us"_qs, u"Tell us how you use Ombrix in a short call."_qs,
                              u"Pick a time"_qs, u"https://example.com/call"_qs};
    return note;
}

QByteArray sheetQml()
{
    return "import QtQuick\nimport Ombrix.Components\nimport \""
        + QUrl::fromLocalFile(TestPaths::source("/../src/Views/WhatsNew")).toString().toUtf8()
        + "\"\nRectangle {\n color: Theme.panelSolid\n WhatsNewSheet { objectName: \"sheetPopup\"; sheet: sheetModel;"
          " Component.onCompleted: Qt.callLater(open) }\n}\n";
}

struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(u"settings.json"_qs)};
    QList<QUrl> opened;
    int dismissed = 0;
    std::optional<QString> webPagesBlocked; // why no web page can be made

    std::unique_ptr<WhatsNewSheetModel> make(const ReleaseNote& note)
    {
        WhatsNewSheetModel::Dependencies deps;
        deps.settings = &settings;
        deps.starChecker = std::make_shared<BrowserOnlyChecker>();
        deps.openURL = [this](const QUrl& url) { opened.append(url); };
        deps.providerLabel = [] { return std::optional<QString>(u"local"_qs); };
        deps.submitSurvey = [](const ReleaseSurveyPayload&) { return ReleaseSurveyResult{}; };
        deps.webPagesBlocked = [this] { return webPagesBlocked; };
        auto sheet = std::make_unique<WhatsNewSheetModel>(note, std::move(deps));
        // The post's own web view is not drawn here: its card stands in.
        sheet->embedMessage(QVariantMap{{u"event"_qs, u"failed"_qs}});
        QObject::connect(sheet.get(), &WhatsNewSheetModel::closeRequested, [this] { ++dismissed; });
        return sheet;
    }
};

} // namespace

class WhatsNewSheetViewTest : public QObject {
    Q_OBJECT

private slots:
    void everySectionInBothWindowAppearances()
    {
        for (const bool dark : {false, true}) {
            ThemeSingleton::instance().setDark(dark);
            Fixture f;
            auto sheet = f.make(fullNote());
            QmlHarness qml;
            qml.setContextObject(u"sheetModel"_qs, sheet.get());
            QQuickItem* root = qml.loadText(sheetQml(), {}, QSize(900, 820));
            QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
            QObject* popup = qml.find<QObject>(u"sheetPopup"_qs);
            QVERIFY(popup);
            QTRY_VERIFY(popup->property("opened").toBool());
            QTRY_COMPARE(sheet->githubStarState(), u"browser"_qs);
            sheet->setWeeklyImprovementText(u"Compare two weeks side by side."_qs);
            sheet->selectAgentsPerDay(u"3-5"_qs);
            sheet->submitAgentsBeta(); // no e-mail yet: the message shows
            QVERIFY(qml.findItem(u"whatsNewStarBlock"_qs)->isVisible());
            QVERIFY(qml.findItem(u"whatsNewSurvey"_qs)->isVisible());
            QVERIFY(qml.findItem(u"whatsNewPostCard"_qs)->isVisible());
            QVERIFY(qml.findItem(u"whatsNewSignup"_qs)->isVisible());
            QQuickItem* scroll = qml.findItem(u"whatsNewScroll"_qs);
            QVERIFY(scroll->width() <= 780);
            QVERIFY(scroll->height() <= 760);
            const QString appearance = dark ? u"dark"_qs : u"light"_qs;
            QVERIFY(!qml.saveScreenshot(u"whats_new/sheet_every_section_top_"_qs + appearance).isEmpty());
            // Scrolled to its end: the sign-up and the call to action.
            scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
            QVERIFY(!qml.saveScreenshot(u"whats_new/sheet_every_section_end_"_qs + appearance).isEmpty());
            QVERIFY_NO_QML_WARNINGS(qml);
        }
        ThemeSingleton::instance().setDark(false);
    }

    // Run as root with Chromium's sandbox on: the post's card says why.
    void postCardSaysWhyWebPagesAreBlocked()
    {
        Fixture f;
        f.webPagesBlocked = u"web pages cannot be shown while Ombrix runs as root"_qs;
        auto sheet = f.make(fullNote());
        QmlHarness qml;
        qml.setContextObject(u"sheetModel"_qs, sheet.get());
        QVERIFY(qml.loadText(sheetQml(), {}, QSize(900, 820)));
        QTRY_VERIFY(qml.findItem(u"whatsNewPostCard"_qs)->isVisible());
        QQuickItem* why = qml.findItem(u"whatsNewPostUnavailable"_qs);
        QVERIFY(why && why->isVisible());
        QCOMPARE(why->property("text").toString(), *f.webPagesBlocked);
        QVERIFY(!qml.saveScreenshot(u"whats_new/sheet_post_blocked"_qs).isEmpty());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void builtInNoteShowsOnlyItsHeaderAndHighlights()
    {
        Fixture f;
        auto sheet = f.make(*WhatsNewConfiguration::builtInReleaseNote());
        QmlHarness qml;
        qml.setContextObject(u"sheetModel"_qs, sheet.get());
        QVERIFY(qml.loadText(sheetQml(), {}, QSize(900, 600)));
        for (const QString& section : {u"whatsNewStarBlock"_qs, u"whatsNewSurvey"_qs, u"whatsNewSocialPreview"_qs,
                                       u"whatsNewSignup"_qs})
            QVERIFY2(!qml.findItem(section)->isVisible(), qPrintable(section));
        QVERIFY(!qml.saveScreenshot(u"whats_new/sheet_built_in"_qs).isEmpty());
        // The close button and Escape close it the same way.
        qml.click(qml.findItem(u"whatsNewCloseButton"_qs));
        QTRY_COMPARE(f.dismissed, 1);
        QTest::keyClick(qml.window(), Qt::Key_Escape);
        QTRY_COMPARE(f.dismissed, 2);
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(WhatsNewSheetViewTest)
#include "tst_whats_new_sheet_view.moc"
