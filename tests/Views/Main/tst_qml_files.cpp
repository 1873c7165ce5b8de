// Every QML file of the application loads through the real engine, with the
// objects it binds to, without a single warning; each leaves a screenshot in
// build/tests/screenshots/qml_files/.

#include "helpers/TestPaths.h"

#include "App/AppCommands.h"
#include "App/AppRootController.h"
#include "App/AppScene.h"
#include "System/AppState.h"
#include "Core/Chat/ChatService.h"
#include "Views/Chat/ChatViewModel.h"
#include "Views/Surveys/SurveyPromptCardModel.h"
#include "Views/Main/MainView.h"
#include "Views/Main/PausePill.h"
#include "Views/Main/PendingNotificationNavigation.h"
#include "Views/Onboarding/OnboardingFlowModel.h"
#include "Core/Security/KeychainManager.h"
#include "Core/ProviderSetup/ProviderSetupServices.h"
#include "Platform/SecretStore.h"
#include "Platform/SettingsStore.h"
#include "Views/Inspector/RetryCoordinator.h"
#include "System/PauseManager.h"
#include "Views/Settings/ProvidersSettingsViewModel.h"
#include "Views/Inspector/ActivityCardModel.h"
#include "helpers/QmlHarness.h"
#include "helpers/TestEnvironment.h"

#include <QDirIterator>
#include <QHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QFileInfo>
#include <QUrl>
#include <QTest>

#include <algorithm>

namespace {

class Shell : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void requestQuit() {}
};

// The objects the application hands its views, over fresh settings.
struct ShellObjects {
    TestEnvironment env;
    SettingsStore& settings = fresh();
    AppState appState{settings};
    LaunchRevealController reveal{0.01};
    AppScene scene{settings, appState, reveal};
    AppCommands commands{{settings, [] {}, [] {}, {}, {}}};
    AppRootController rootView{AppRootController::Dependencies::standard()};
    Shell shell;
    PauseManager pauses{&appState, nullptr, nullptr};
    MainView mainView{{&settings, &appState, &pauses}};
    PausePill pausePill{{&appState, &pauses, [](const QString&) {}}};
    InMemorySecretStore secrets;
    KeychainManager keychain{secrets};
    ProvidersSettingsViewModel providers{{&settings, &keychain, nullptr, nullptr, {}, {}}};
    // The set-up wizard's views find their services themselves: these ones.
    struct SetupServices {
        SetupServices(SettingsStore& settings, KeychainManager& keychain)
        {
            ProviderSetupServices services;
            services.settings = &settings;
            services.keychain = &keychain;
            ProviderSetupServices::install(services);
        }
        ~SetupServices() { ProviderSetupServices::reset(); }
    } setupServices{settings, keychain};
    RetryCoordinator retryCoordinator{nullptr, nullptr};
    ActivityCardModel cardInspector{{&mainView, nullptr, &settings, &appState, nullptr, &retryCoordinator}};
    OnboardingFlowModel onboardingFlow{{&settings}};
    ChatService chatService{{nullptr, nullptr, &settings, nullptr, {}}};
    ChatViewModel chatView{{&chatService, &settings}};
    SurveyPromptCardModel surveyCard{nullptr};

    static SettingsStore& fresh()
    {
        SettingsStore& store = SettingsStore::standard();
        for (const QString& key : store.snapshot().keys())
            store.remove(key);
        return store;
    }

    void install(QmlHarness& qml)
    {
        qml.setContextObject(u"scene"_qs, &scene);
        qml.setContextObject(u"commands"_qs, &commands);
        qml.setContextObject(u"reveal"_qs, &reveal);
        qml.setContextObject(u"rootView"_qs, &rootView);
        qml.setContextObject(u"appState"_qs, &appState);
        qml.setContextObject(u"shell"_qs, &shell);
        qml.setContextObject(u"mainView"_qs, &mainView);
        qml.setContextObject(u"pausePill"_qs, &pausePill);
        qml.setContextObject(u"retryCoordinator"_qs, &retryCoordinator);
        qml.setContextObject(u"cardInspector"_qs, &cardInspector);
        qml.setContextObject(u"providersModel"_qs, &providers);
        qml.setContextObject(u"onboardingFlow"_qs, &onboardingFlow);
        qml.setContextObject(u"chatView"_qs, &chatView);
        qml.setContextObject(u"surveyCard"_qs, &surveyCard);
    }

    // The properties a view is always given by the view that places it.
    static QByteArray bindings(const QByteArray& type)
    {
        if (type == "SettingsProvidersTabView" || type == "PromptSection")
            return "viewModel: providersModel";
        return {};
    }
};

QString viewsFolder() { return QDir::cleanPath(TestPaths::source("/../src/Views")); }

// One text item of a QML file: its type, line, and its own `text` and
// `textFormat` bindings (those of nested items left out).
struct TextItem {
    QString type;
    int line = 0;
    QString text;
    QString format;
};

// The expression of a binding, up to a ';' outside strings.
QString expressionOf(const QString& rest)
{
    QChar quote;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (!quote.isNull()) {
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            return rest.left(i).trimmed();
        }
    }
    return rest.trimmed();
}

QList<TextItem> textItems(const QString& source)
{
    static const QRegularExpression opening(u"(?:^|[\\s:.])(Text|Label|TextEdit|TextArea)\\s*\\{"_qs,
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression binding(u"(?:^|[;{])\\s*(text|textFormat)\\s*:([^\\n]*)"_qs,
                                            QRegularExpression::MultilineOption);
    QList<TextItem> items;
    for (auto it = opening.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The item's own lines: nested blocks are left out.
        QString own = u"{"_qs;
        int depth = 1;
        for (qsizetype i = match.capturedEnd(); i < source.size() && depth > 0; ++i) {
            const QChar c = source[i];
            depth += c == u'{' ? 1 : c == u'}' ? -1 : 0;
            if (depth == 1 && c != u'}')
                own += c;
        }
        TextItem item{match.captured(1), int(source.left(match.capturedStart()).count(u'\n')) + 1, {}, {}};
        for (auto b = binding.globalMatch(own); b.hasNext();) {
            const QRegularExpressionMatch m = b.next();
            (m.captured(1) == u"text"_qs ? item.text : item.format) = expressionOf(m.captured(2));
        }
        items.append(item);
    }
    return items;
}

// One row per name, in order, under the column; `known` must be among them
// (the listing works).
void addRows(const char* column, QStringList names, const QString& known)
{
    QTest::addColumn<QString>(column);
    names.sort();
    QVERIFY(names.contains(known));
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name;
}

bool isLiteral(const QString& expression)
{
    static const QRegularExpression literal(u"^(qsTr\\(\"([^\"\\\\]|\\\\.)*\"\\)|\"([^\"\\\\]|\\\\.)*\")$"_qs);
    return literal.match(expression).hasMatch();
}

} // namespace

class QmlFilesTest : public QObject {
    Q_OBJECT

private slots:
    // Text a model, a provider or a stored row wrote is drawn as written: a
    // Text item left to guess its format turns "<img src=…>" into markup and
    // loads the image. Only literals and the texts below, which this program
    // composes itself, may be markup.
    void textsOfDataAreDrawnAsPlainText()
    {
        const QSet<QString> ownMarkup{
            u"Main/TimelinePanel.qml|\"<b>\" + panel.view.trackedHoursBold + \"</b>\" + panel.view.trackedHoursRest"_qs,
            u"ProviderSetup/SetupStepContent.qml|qsTr(\"Visit Google AI Studio \") + \"<u><font color=\\\"#FF6B05\\\">(aistudio.google.com)</font></u>\""_qs,
            // Markdown rendered by the inspector's rules, which load nothing.
            u"Inspector/ActivityCardInspector.qml|inspector.card.summaryHtml"_qs,
            u"Inspector/ActivityCardInspector.qml|inspector.card.detailedSummaryHtml"_qs,
            // Chat answers' prose blocks and table cells, rendered by the same
            // safe Markdown rules.
            u"Chat/ChatAnswerView.qml|html"_qs,
            u"Chat/ChatAnswerView.qml|modelData"_qs,
        };
        QStringList faults;
        int checked = 0;
        QDirIterator files(viewsFolder(), {u"*.qml"_qs}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString relative = QDir(viewsFolder()).relativeFilePath(file.fileName());
            for (const TextItem& item : textItems(QString::fromUtf8(file.readAll()))) {
                ++checked;
                // Qt 6 edits plain text unless told otherwise; Text and Label guess.
                const bool editor = item.type == u"TextEdit"_qs || item.type == u"TextArea"_qs;
                const bool plain = item.format.endsWith(u".PlainText"_qs) || (editor && item.format.isEmpty());
                if (plain || isLiteral(item.text)
                    || ownMarkup.contains(relative + u'|' + item.text))
                    continue;
                faults.append(u"%1:%2 %3 { text: %4 }"_qs.arg(relative).arg(item.line).arg(item.type, item.text));
            }
        }
        QVERIFY(checked > 100); // the reading of the files works
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A QML file that nothing names (no view, no C++ file, no build file) is
    // dead weight that still loads with its module: each one is used.
    void everyFileIsNamedSomewhereElse()
    {
        // Components the pages have not taken up yet.
        const QSet<QString> notYetUsed{u"SettingsBadge"_qs};
        const QString sources = QDir::cleanPath(viewsFolder() + u"/.."_qs);
        QHash<QString, QString> texts;
        QDirIterator all(sources, {u"*.qml"_qs, u"*.cpp"_qs, u"*.h"_qs, u"CMakeLists.txt"_qs}, QDir::Files,
                         QDirIterator::Subdirectories);
        while (all.hasNext()) {
            QFile file(all.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            texts.insert(file.fileName(), QString::fromUtf8(file.readAll()));
        }
        QStringList unused;
        QDirIterator files(viewsFolder(), {u"*.qml"_qs}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString name = QFileInfo(path).baseName();
            const QRegularExpression word(u"\\b"_qs + QRegularExpression::escape(name) + u"\\b"_qs);
            const bool named = std::any_of(texts.keyBegin(), texts.keyEnd(), [&](const QString& other) {
                return other != path && word.match(texts.value(other)).hasMatch();
            });
            if (!named && !notYetUsed.contains(name))
                unused.append(QDir(viewsFolder()).relativeFilePath(path));
        }
        QVERIFY(texts.size() > 100);
        QVERIFY2(unused.isEmpty(), qPrintable(unused.join(u'\n')));
    }

    // Every folder of the views is the module "Ombrix.<Folder>", found by
    // its name: its plugin is linked in and its qmldir is among the resources.
    void everyFolderImportsAsAModule_data()
    {
        addRows("folder", QDir(viewsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), u"Components"_qs);
    }

    void everyFolderImportsAsAModule()
    {
        QFETCH(QString, folder);
        QmlHarness qml;
        QVERIFY2(qml.loadText("import QtQuick\nimport Ombrix." + folder.toUtf8() + "\nItem {}\n"),
                 qPrintable(qml.warnings().join(u'\n')));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void everyFileLoadsWithoutWarnings_data()
    {
        QDirIterator files(viewsFolder(), {u"*.qml"_qs}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (files.hasNext())
            paths.append(QDir(viewsFolder()).relativeFilePath(files.next()));
        addRows("relativePath", paths, u"Main/Main.qml"_qs);
    }

    void everyFileLoadsWithoutWarnings()
    {
        QFETCH(QString, relativePath);
        ShellObjects objects;
        QmlHarness qml;
        // Loaded bare (no models, no size): the layout is checked where each
        // view is tested in its place.
        qml.setChecksTextOverlaps(false);
        objects.install(qml);
        // The main window loads as the application loads it. Every other file
        // is used as the views use it, inside an item: shared components from
        // their module, views from their own folder.
        const QByteArray type = QFileInfo(relativePath).completeBaseName().toUtf8();
        const QString folder = QFileInfo(QDir(viewsFolder()).filePath(relativePath)).absolutePath();
        const QByteArray import = relativePath.startsWith(u"Components/"_qs)
            ? QByteArray("import Ombrix.Components\n")
            : "import \"" + QUrl::fromLocalFile(folder).toString().toUtf8() + "\"\n";
        QQuickItem* root = relativePath == u"Main/Main.qml"_qs
            ? qml.load(QmlHarness::viewUrl(relativePath), {}, QSize(1195, 675))
            : qml.loadText("import QtQuick\n" + import + "Item { width: 480; height: 320\n  " + type + " { " + ShellObjects::bindings(type) + " }\n}\n", {},
                           QSize(480, 320));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QTest::qWait(50); // let the first frame and queued lookups run
        QVERIFY(!qml.saveScreenshot(u"qml_files/"_qs + QString(relativePath).replace(u'/', u'_').chopped(4)).isEmpty());
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(QmlFilesTest)
#include "tst_qml_files.moc"
