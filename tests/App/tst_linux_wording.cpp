// Words of another desktop have no place in what a person reads on Linux:
// no "Tap" or "Swipe" (people click, drag and press keys), no "Keychain"
// (the Secret Service keeps the secrets), no "System Settings", "Dock" or
// "Finder", no "⌘". Nor does a count read "1 cards": a number written before
// a plural noun comes with the singular form beside it. The scan reads the
// QML files, the texts of the C++ sources that can reach the screen (string
// literals outside comments, log statements and plain identifiers such as
// settings keys) and the README.

#include "helpers/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kProjectRoot = TestPaths::source("/..");

const QRegularExpression& foreignWords()
{
    static const QRegularExpression words(
        QStringLiteral("\\b(taps?|tapp(ed|ing)|swip(e|es|ed|ing)|keychains?|dock|finder)\\b|System Settings|⌘"),
        QRegularExpression::CaseInsensitiveOption);
    return words;
}

// Texts that are never shown: names of other programs' windows as the screen
// shows them (matched against captures, or handed to a model), and what the
// focus page's agent is told about a click.
struct Allowed {
    const char* file;
    const char* text;
};
const Allowed kAllowed[] = {
    {"src/Core/AI/Agents/ClaudeTranscriptionInput.cpp", "Finder"},
    {"src/Core/AI/Agents/ClaudeTranscriptionInput.cpp", "System Settings"},
    {"src/Core/Recording/RecordingPrivacy.cpp", "keychain access"},
    {"src/Core/Favicons/FaviconService.cpp", "system settings"},
    {"src/Core/Focus/FlowSessionMirror.cpp", "The user tapped \\\"I'll get back to work\\\" on your nudge."},
};

bool isAllowed(const QString& file, const QString& text)
{
    for (const Allowed& allowed : kAllowed) {
        if (file == QLatin1String(allowed.file) && text == QLatin1String(allowed.text))
            return true;
    }
    return false;
}

// Counts that keep the plural word whatever the count: a count that is never
// 1 (a fixed minimum, failures counted from 2), and figures whose design
// writes the plural for every count ("1 hours" on the goal card and the
// week's donut, "1 times" in the week's footer and the day's workflow).
const Allowed kPluralAllowed[] = {
    {"src/Models/Goals/DayGoalCardRules.cpp", "%1 hours"},
    {"src/Models/Weekly/WeeklyDonutGeometry.cpp", "%1 hours"},
    {"src/Models/Weekly/WeeklyDonutGeometry.cpp", "%1 minutes"},
    {"src/Models/Weekly/WeeklyOverviewRules.cpp", " times"},
    {"src/Models/Daily/DailyWorkflow.cpp", "%1 times"},
    {"src/Models/Weekly/WeeklyOverviewRules.cpp", " times / day"},
    {"src/Models/Timeline/TimelinePositioning.cpp", " intervals"},
    {"src/Views/ProviderSetup/ProviderSetupState.cpp",
     "This key is too short: a Gemini API key has at least %1 characters. Paste the whole key to continue."},
};

bool isPluralAllowed(const QString& file, const QString& text)
{
    for (const Allowed& allowed : kPluralAllowed) {
        if (file == QLatin1String(allowed.file) && text == QLatin1String(allowed.text))
            return true;
    }
    return false;
}

// The source with its comments blanked out (line breaks kept), strings intact.
QString withoutComments(const QString& source)
{
    QString out = source;
    enum { code, string, character, lineComment, blockComment } state = code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        const QChar next = i + 1 < out.size() ? out.at(i + 1) : QChar();
        switch (state) {
        case code:
            if (c == u'"')
                state = string;
            else if (c == u'\'')
                state = character;
            else if (c == u'/' && next == u'/')
                state = lineComment;
            else if (c == u'/' && next == u'*')
                state = blockComment;
            break;
        case string:
        case character:
            if (c == u'\\')
                ++i;
            else if (c == (state == string ? u'"' : u'\'') || c == u'\n')
                state = code;
            break;
        case lineComment:
            if (c == u'\n')
                state = code;
            break;
        case blockComment:
            if (c == u'*' && next == u'/') {
                out[i] = u' ';
                out[i + 1] = u' ';
                ++i;
                state = code;
                continue;
            }
            break;
        }
        if ((state == lineComment || state == blockComment) && c != u'\n')
            out[i] = u' ';
    }
    return out;
}

// The statement around `position`: from the last ';', '{' or '}' before it to
// the next ';'.
QString statementAround(const QString& code, qsizetype position)
{
    qsizetype start = position;
    while (start > 0 && !QStringView(u";{}").contains(code.at(start - 1)))
        --start;
    qsizetype end = code.indexOf(u';', position);
    return code.mid(start, (end < 0 ? code.size() : end) - start);
}

bool isLogStatement(const QString& statement)
{
    static const QRegularExpression log(
        QStringLiteral("\\b(qC(Debug|Info|Warning|Critical)|qDebug|qInfo|qWarning|qCritical|"
                       "timelinePerfLog)\\s*\\("));
    return log.match(statement).hasMatch();
}

// A key, an event or a thread name: one lower-case word, dots and dashes allowed.
bool isIdentifier(const QString& text)
{
    static const QRegularExpression identifier(QStringLiteral("^[a-z0-9_.\\-/]+$"));
    return identifier.match(text).hasMatch();
}

// "file:line: text" for each foreign word in a shown string of a QML or C++ file.
QStringList hitsInSource(const QString& relative, const QString& source)
{
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    const QString code = withoutComments(source);
    QStringList hits;
    for (auto it = literal.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString text = match.captured(1);
        if (!foreignWords().match(text).hasMatch() || isIdentifier(text) || isAllowed(relative, text))
            continue;
        if (relative.endsWith(QLatin1String(".qml")) ? false : isLogStatement(statementAround(code, match.capturedStart())))
            continue;
        const int line = int(code.left(match.capturedStart()).count(u'\n')) + 1;
        hits.append(QStringLiteral("%1:%2: %3").arg(relative).arg(line).arg(text));
    }
    return hits;
}

// Words ending in "s" that follow a name rather than a count ("%1 exists").
bool isVerbOrNotAPlural(const QString& word)
{
    static const QStringList words{QStringLiteral("was"),    QStringLiteral("has"),      QStringLiteral("does"),
                                   QStringLiteral("exists"), QStringLiteral("names"),    QStringLiteral("starts"),
                                   QStringLiteral("overlaps"), QStringLiteral("belongs"), QStringLiteral("needs"),
                                   QStringLiteral("means"),  QStringLiteral("looks"),    QStringLiteral("runs"),
                                   QStringLiteral("works"),  QStringLiteral("takes"),    QStringLiteral("uses"),
                                   QStringLiteral("is"),     QStringLiteral("its"),      QStringLiteral("this"),
                                   QStringLiteral("ms"),     QStringLiteral("as")};
    const QString lower = word.toLower();
    return words.contains(lower) || lower.endsWith(QLatin1String("ss")) || lower.endsWith(QLatin1String("us"))
           || lower.endsWith(QLatin1String("is"));
}

// The singular forms a plural may have: "cards" → "card", "batches" → "batch",
// "categories" → "category".
QStringList singularsOf(const QString& plural)
{
    QStringList forms{plural.chopped(1)};
    if (plural.endsWith(QLatin1String("es")))
        forms.append(plural.chopped(2));
    if (plural.endsWith(QLatin1String("ies")))
        forms.append(plural.chopped(3) + QLatin1Char('y'));
    return forms;
}

// Whether the statement also says the singular: "%1 card" or "1 card" (the
// other branch of `n == 1 ? … : …`).
bool statementHasSingular(const QString& statement, const QString& plural)
{
    for (const QString& singular : singularsOf(plural)) {
        const QRegularExpression form(QStringLiteral("(%L?\\d|%n|%lld|%d|\\b1)\\s+%1(?![A-Za-z])")
                                          .arg(QRegularExpression::escape(singular)));
        if (form.match(statement).hasMatch())
            return true;
    }
    return false;
}

// "file:line: text" for each shown text in which a number stands before a
// plural noun with no singular form beside it: a placeholder ("%1 cards",
// "%n cards"), or a number joined to the text ("QString::number(n) + " cards"").
QStringList countedPluralsInSource(const QString& relative, const QString& source)
{
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    static const QRegularExpression placeholder(QStringLiteral("(%L?\\d|%n|%lld|%d)\\s+([A-Za-z]+s)\\b"));
    static const QRegularExpression leading(QStringLiteral("^\\s+([A-Za-z]+s)\\b"));
    static const QRegularExpression numberJoined(QStringLiteral("(number\\s*\\([^;]*\\)|count[A-Za-z]*|\\bsize\\(\\))\\s*\\+\\s*"
                                                                "(QStringLiteral\\s*\\(|tr\\s*\\(|QLatin1String\\s*\\()?\\s*$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QString code = withoutComments(source);
    const bool qml = relative.endsWith(QLatin1String(".qml"));
    QStringList hits;
    for (auto it = literal.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString text = match.captured(1);
        QStringList plurals;
        for (auto p = placeholder.globalMatch(text); p.hasNext();)
            plurals.append(p.next().captured(2));
        if (const auto lead = leading.match(text); lead.hasMatch()) {
            const QString before = code.mid(std::max<qsizetype>(0, match.capturedStart() - 80),
                                            std::min<qsizetype>(80, match.capturedStart()));
            if (numberJoined.match(before).hasMatch())
                plurals.append(lead.captured(1));
        }
        plurals.removeIf([](const QString& word) { return isVerbOrNotAPlural(word); });
        if (plurals.isEmpty() || isPluralAllowed(relative, text))
            continue;
        const QString statement = statementAround(code, match.capturedStart());
        if (!qml && isLogStatement(statement))
            continue;
        for (const QString& plural : plurals) {
            if (statementHasSingular(statement, plural))
                continue;
            const int line = int(code.left(match.capturedStart()).count(u'\n')) + 1;
            hits.append(QStringLiteral("%1:%2: %3").arg(relative).arg(line).arg(text));
            break;
        }
    }
    return hits;
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class LinuxWordingTest : public QObject {
    Q_OBJECT

private slots:
    void scanFindsForeignWordsOnlyWhereShown_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("hits");
        QTest::newRow("qml text") << "src/A.qml" << "Text { text: qsTr(\"Tap to open\") }" << 1;
        QTest::newRow("qml symbol") << "src/A.qml" << "SymbolImage { name: \"dock.rectangle\" }" << 0;
        QTest::newRow("qml comment") << "src/A.qml" << "// \"Swipe\" was the old word\nItem {}" << 0;
        QTest::newRow("tr text") << "src/A.cpp" << "return tr(\"Open System Settings\");" << 1;
        QTest::newRow("literal") << "src/A.h" << "QString b() { return QStringLiteral(\"Swipe it\"); }" << 1;
        QTest::newRow("shortcut") << "src/A.cpp" << "label = QStringLiteral(\"⌘K\");" << 1;
        QTest::newRow("log line") << "src/A.cpp" << "qCInfo(lcX).noquote() << QStringLiteral(\"Keychain \")\n + x;" << 0;
        QTest::newRow("category log") << "src/A.cpp" << "qCWarning(lcX) << \"Finder gone\";" << 0;
        QTest::newRow("key") << "src/A.cpp" << "name(QStringLiteral(\"com.example.keychain\"));" << 0;
        QTest::newRow("block comment") << "src/A.cpp" << "/* \"Tap\" */ int a;" << 0;
        QTest::newRow("word inside a word") << "src/A.cpp" << "x = tr(\"Docker and tapestry\");" << 0;
    }

    void scanFindsForeignWordsOnlyWhereShown()
    {
        QFETCH(QString, file);
        QFETCH(QString, source);
        QFETCH(int, hits);
        QCOMPARE(hitsInSource(file, source).size(), hits);
    }

    void pluralScanWantsTheSingularBesideACount_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("hits");
        QTest::newRow("placeholder") << "src/A.cpp" << "return tr(\"Review %1 cards now\").arg(n);" << 1;
        QTest::newRow("both forms") << "src/A.cpp" << "return (n == 1 ? tr(\"%1 card\") : tr(\"%1 cards\")).arg(n);" << 0;
        QTest::newRow("literal one") << "src/A.cpp" << "return n == 1 ? tr(\"1 hour\") : tr(\"%1 hours\").arg(n);" << 0;
        QTest::newRow("es plural") << "src/A.cpp" << "return n == 1 ? tr(\"%1 batch\") : tr(\"%1 batches\").arg(n);" << 0;
        QTest::newRow("ies plural") << "src/A.cpp" << "x = tr(\"%1 categories\").arg(n);" << 1;
        QTest::newRow("qml count") << "src/A.qml" << "Text { text: qsTr(\"%n cards to review\", \"\", count) }" << 1;
        QTest::newRow("number joined") << "src/A.cpp" << "s = QString::number(n) + QStringLiteral(\" cards left\");" << 1;
        QTest::newRow("name, then a verb") << "src/A.cpp" << "e = tr(\"%1 exists and is not a socket\").arg(path);" << 0;
        QTest::newRow("log line") << "src/A.cpp" << "qCInfo(lcX) << QStringLiteral(\"%1 cards\").arg(n);" << 0;
        QTest::newRow("comment") << "src/A.cpp" << "// \"%1 cards\"\nint a;" << 0;
    }

    void pluralScanWantsTheSingularBesideACount()
    {
        QFETCH(QString, file);
        QFETCH(QString, source);
        QFETCH(int, hits);
        QCOMPARE(countedPluralsInSource(file, source).size(), hits);
    }

    // The floors that word what the window, the tray and the notices show
    // (the rooms of src/Core speak mostly to models, logs and providers).
    void noCountReadsAsAPluralOfOne()
    {
        const QDir root(kProjectRoot);
        QStringList hits;
        int scanned = 0;
        for (const char* floor : {"src/App", "src/System", "src/Utilities", "src/Models", "src/Views"}) {
            QDirIterator it(root.filePath(QLatin1String(floor)), {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                hits += countedPluralsInSource(root.relativeFilePath(path), readAll(path));
                ++scanned;
            }
        }
        QVERIFY(scanned > 0);
        for (const QString& hit : std::as_const(hits))
            qWarning().noquote() << hit;
        QVERIFY2(hits.isEmpty(), qPrintable(QStringLiteral("%1 counts read as plurals of one (listed above)").arg(hits.size())));
    }

    void noForeignWordsWhereAPersonReads()
    {
        const QDir root(kProjectRoot);
        QStringList hits;
        QDirIterator it(root.filePath(QStringLiteral("src")), {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        int scanned = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            hits += hitsInSource(root.relativeFilePath(path), readAll(path));
            ++scanned;
        }
        QVERIFY(scanned > 0);

        const QString readme = readAll(root.filePath(QStringLiteral("README.md")));
        QVERIFY(!readme.isEmpty());
        const QStringList lines = readme.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (foreignWords().match(lines.at(i)).hasMatch())
                hits.append(QStringLiteral("README.md:%1: %2").arg(i + 1).arg(lines.at(i)));
        }
        QVERIFY2(hits.isEmpty(), qPrintable(hits.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(LinuxWordingTest)
#include "tst_linux_wording.moc"
