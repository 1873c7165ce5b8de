// What the programs Ombrix starts begin with, in the built program, from
// outside. Ombrix blocks SIGTERM, SIGINT and SIGHUP in every thread but the
// one that takes them, and ignores SIGPIPE; none of that may reach a program
// it starts, itself or through a library, or a logout's SIGTERM would leave
// that program running. Seen from stand-ins that note the signals they were
// started with, and from every process that carries a mark only the
// program's own launch was given (its descendants, reparented or not): the
// Agents dashboard's login shell and what its profile starts in the
// background; a session bus that libdbus and GLib start through dbus-launch
// when the session has none, and the accessibility bus that one starts in
// turn; a provider's command-line agent; the desktop's opener; each ends on
// SIGTERM. In Ombrix itself only its signal thread takes the signals. A
// SIGINT ignored by whoever launched Ombrix (a script's `ombrix &`) leaves
// it running.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/OrderlyEnd.h"
#include "helpers/PrivateMounts.h"
#include "helpers/TestPaths.h"
#include "helpers/TestSessionBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <dirent.h>
#include <thread>

namespace {

constexpr quint64 bit(int number) { return quint64(1) << (number - 1); }
constexpr quint64 kQuitSignals = bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP);
const QString kTitle = QStringLiteral("Ombrix");

// The quit signals among those of a mask, by name.
QString quitSignalsIn(quint64 mask)
{
    QStringList names;
    for (const auto& [number, name] : {std::pair{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
        if (mask & bit(number))
            names << QLatin1String(name);
    }
    return names.join(u' ');
}

// What /proc says of a process (or a thread): its name, state and signals.
struct ProcessSignals {
    bool read = false;
    QString name;
    char state = '?';
    quint64 blocked = 0;
    quint64 ignored = 0;
};

ProcessSignals signalsOf(const QString& statusFile)
{
    ProcessSignals found;
    QFile status(statusFile);
    if (!status.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (key == "Name")
            found.name = QString::fromUtf8(value);
        else if (key == "State")
            found.state = value.isEmpty() ? '?' : value.at(0);
        else if (key == "SigBlk")
            found.blocked = value.toULongLong(nullptr, 16);
        else if (key == "SigIgn") {
            found.ignored = value.toULongLong(nullptr, 16);
            found.read = true;
        }
    }
    return found;
}

ProcessSignals signalsOf(qint64 pid) { return signalsOf(QStringLiteral("/proc/%1/status").arg(pid)); }

// Running, not a zombie nobody has collected yet.
bool alive(qint64 pid)
{
    const ProcessSignals process = signalsOf(pid);
    return process.read && process.state != 'Z' && process.state != 'X';
}

// SIGTERM, and whether the process has gone within 10 s.
bool endsOnSigterm(qint64 pid)
{
    if (::kill(pid_t(pid), SIGTERM) != 0)
        return !alive(pid);
    QElapsedTimer clock;
    clock.start();
    while (alive(pid) && clock.elapsed() < 10000)
        QThread::msleep(20);
    return !alive(pid);
}

// What the stand-ins noted, one "<name> <pid> <SigBlk> <SigIgn>" line each.
struct Noted {
    QString name;
    qint64 pid = 0;
    quint64 blocked = 0;
    quint64 ignored = 0;
};

QList<Noted> notedIn(const QString& log)
{
    QList<Noted> noted;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return noted;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4)
            noted.append({QString::fromUtf8(fields.at(0)), fields.at(1).toLongLong(), fields.at(2).toULongLong(nullptr, 16),
                          fields.at(3).toULongLong(nullptr, 16)});
    }
    return noted;
}

QList<Noted> notedAs(const QList<Noted>& noted, const QString& name)
{
    QList<Noted> found;
    for (const Noted& one : noted) {
        if (one.name == name)
            found.append(one);
    }
    return found;
}

// Each stand-in that noted a quit signal blocked, one line each; empty when none.
QString blockingAQuitSignal(const QList<Noted>& noted)
{
    QStringList found;
    for (const Noted& one : noted) {
        if (one.blocked & kQuitSignals)
            found << QStringLiteral("%1 (%2) blocks %3").arg(one.name).arg(one.pid).arg(quitSignalsIn(one.blocked));
    }
    return found.join(u'\n');
}

// Every process whose environment holds `mark`, seen every few milliseconds
// while it runs: the program's descendants, wherever they were reparented.
// What matters is a process that waits with a quit signal blocked, so that
// SIGTERM cannot end it: one seen asleep so, over 200 ms at least, and never
// seen without. (A shell blocks every signal for the moment of a fork; on a
// busy machine that moment may last, but it runs, or waits for a processor,
// through it.)
class Descendants {
public:
    Descendants(QByteArray mark, qint64 program)
        : m_mark("\0" + mark + "\0"), m_program(program), m_thread([this] { watch(); })
    {
    }
    ~Descendants() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Those alive now, by process id.
    QList<qint64> alive() const
    {
        QMutexLocker lock(&m_mutex);
        QList<qint64> found;
        for (const Seen& seen : m_seen) {
            if (::alive(seen.pid))
                found.append(seen.pid);
        }
        return found;
    }
    // The names of those seen, with how many of each.
    QString names() const
    {
        QMutexLocker lock(&m_mutex);
        QMap<QString, int> counts;
        for (const Seen& seen : m_seen)
            ++counts[seen.name];
        QStringList found;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            found << QStringLiteral("%1 ×%2").arg(it.key()).arg(it.value());
        return found.join(QStringLiteral(", "));
    }
    // Those that kept a quit signal blocked, one line each.
    QString keepingAQuitSignalBlocked() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList found;
        for (const Seen& seen : m_seen) {
            if (!seen.seenUnblocked && seen.blockedSince >= 0 && seen.blockedUntil - seen.blockedSince >= 200)
                found << QStringLiteral("%1 (%2) blocks %3").arg(seen.name).arg(seen.pid).arg(quitSignalsIn(seen.blocked));
        }
        return found.join(u'\n');
    }

private:
    struct Seen {
        qint64 pid = 0;
        QString name;
        quint64 blocked = 0;
        bool seenUnblocked = false;
        qint64 blockedSince = -1; // ms of the watch
        qint64 blockedUntil = -1;
    };

    // The process's start time (field 22 of its stat): with its id, it names
    // the process even once the id is used again.
    static QByteArray startOf(const QByteArray& pid)
    {
        QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return {};
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 19 ? fields.at(19) : QByteArray();
    }

    void watch()
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_stop) {
            DIR* proc = ::opendir("/proc");
            while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
                const QByteArray pid(entry->d_name);
                bool isNumber = false;
                if (pid.toLongLong(&isNumber) == m_program || !isNumber)
                    continue;
                const QByteArray key = pid + ':' + startOf(pid);
                if (key.endsWith(':') || m_others.contains(key))
                    continue;
                if (!m_seen.contains(key)) {
                    QFile environment(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/environ"));
                    if (!environment.open(QIODevice::ReadOnly))
                        continue;
                    if (!("\0" + environment.readAll() + "\0").contains(m_mark)) {
                        m_others.insert(key);
                        continue;
                    }
                }
                const ProcessSignals now = signalsOf(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/status"));
                if (!now.read || now.state == 'Z' || now.state == 'X')
                    continue;
                QMutexLocker lock(&m_mutex);
                Seen& seen = m_seen[key];
                seen.pid = pid.toLongLong();
                seen.name = now.name;
                if ((now.blocked & kQuitSignals) && now.state == 'S') {
                    seen.blocked = now.blocked;
                    if (seen.blockedSince < 0)
                        seen.blockedSince = clock.elapsed();
                    seen.blockedUntil = clock.elapsed();
                } else if (!(now.blocked & kQuitSignals)) {
                    seen.seenUnblocked = true;
                }
            }
            if (proc)
                ::closedir(proc);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const QByteArray m_mark;
    const qint64 m_program;
    std::atomic<bool> m_stop{false};
    mutable QMutex m_mutex;
    QMap<QByteArray, Seen> m_seen;
    QSet<QByteArray> m_others; // only the watching thread uses it
    std::thread m_thread;
};

// The threads of the program, by name, with the quit signals each blocks.
// Only "ombrix-signals" takes them (blocks none); every other thread blocks
// all three. Empty when so, else what differs.
QString threadsThatTakeTheQuitSignalsWrongly(qint64 program)
{
    QStringList wrong;
    int signalThreads = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(program);
    for (const QString& thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const ProcessSignals state = signalsOf(tasks + u'/' + thread + QStringLiteral("/status"));
        if (!state.read)
            continue; // gone meanwhile
        const quint64 quitBlocked = state.blocked & kQuitSignals;
        if (state.name == u"ombrix-signals") {
            ++signalThreads;
            if (quitBlocked != 0)
                wrong << QStringLiteral("the signal thread blocks %1").arg(quitSignalsIn(quitBlocked));
        } else if (quitBlocked != kQuitSignals) {
            wrong << QStringLiteral("thread %1 (%2) takes %3").arg(thread, state.name, quitSignalsIn(kQuitSignals & ~quitBlocked));
        }
    }
    if (signalThreads != 1)
        wrong << QStringLiteral("%1 signal threads").arg(signalThreads);
    return wrong.join(u'\n');
}

void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

void append(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Append), qPrintable(path));
    file.write(content);
}

// The stand-ins of the dashboard (npx, on the login shell's search path, and
// the dashboard's own behind it) and a program the login profile starts in
// the background; each notes its signals in `log`.
void installDashboard(AppSandbox& sandbox, const QString& log)
{
    const QString dashboard = sandbox.path(QStringLiteral("dashboard"));
    QVERIFY(QDir().mkpath(dashboard));
    sandbox.installOnLoginPath(QStringLiteral("npx"), TestPaths::source("/fixtures/child-signals/npx"));
    sandbox.installOnLoginPath(QStringLiteral("npx-fixture"), TestPaths::source("/fixtures/agents-dashboard/npx"));
    sandbox.installOnLoginPath(QStringLiteral("node"), TestPaths::source("/fixtures/agents-dashboard/node"));
    sandbox.setVariable(QStringLiteral("FAKE_DASHBOARD_DIR"), dashboard);
    sandbox.setVariable(QStringLiteral("OMBRIX_AGENTS_DASHBOARD_PACKAGE"), QStringLiteral("ombrix-test-dashboard@2.0.0"));
    sandbox.setVariable(QStringLiteral("CHILD_SIGNALS_LOG"), log);
    sandbox.setVariable(QStringLiteral("CHILD_SIGNALS_REPORT"), TestPaths::source("/fixtures/child-signals/report-signals"));
    // As a person's ~/.bash_profile starts something in the background.
    append(QDir(sandbox.homeFolder()).filePath(QStringLiteral(".bash_profile")),
           "( . \"$CHILD_SIGNALS_REPORT\" profile-background; exec sleep 600 ) &\n");
}

// Agents → Set up Agents, until the dashboard is ready.
void setUpTheDashboard(AppSandbox& sandbox)
{
    QVERIFY2(sandbox.pressAccessible(QStringLiteral("Agents"), QStringLiteral("push button"), 60000),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Set up Agents"), QStringLiteral("push button")));
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Your dashboard is ready"), {}, 90000),
             qPrintable(sandbox.accessibleTree() + QString::fromUtf8(sandbox.outputEnd())));
}

// Ends, with SIGKILL, whatever the stand-ins noted and is still running.
void endWhatWasNoted(const QString& log)
{
    for (const Noted& one : notedIn(log))
        ::kill(pid_t(one.pid), SIGKILL);
}

} // namespace

class ChildSignalsRoadTest : public QObject {
    Q_OBJECT

private slots:
    // The dashboard's login shell becomes npx; what its profile starts stays
    // behind in the background. Both begin with no quit signal blocked, and
    // SIGTERM ends each.
    void theDashboardsShellAndWhatItsProfileStartsEndOnSigterm()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QString log = sandbox.path(QStringLiteral("signals.log"));
        installDashboard(sandbox, log);
        const auto endNoted = qScopeGuard([&] { endWhatWasNoted(log); });
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        setUpTheDashboard(sandbox);

        const QList<Noted> npx = notedAs(notedIn(log), QStringLiteral("npx"));
        QVERIFY2(!npx.isEmpty(), qPrintable(QString::fromUtf8(sandbox.outputEnd())));
        QVERIFY2(blockingAQuitSignal(npx).isEmpty(), qPrintable(blockingAQuitSignal(npx)));
        const QList<Noted> background = notedAs(notedIn(log), QStringLiteral("profile-background"));
        QVERIFY(!background.isEmpty());
        QVERIFY2(blockingAQuitSignal(background).isEmpty(), qPrintable(blockingAQuitSignal(background)));
        // Not merely said: SIGTERM ends them.
        QVERIFY(alive(npx.constLast().pid));
        QVERIFY2(endsOnSigterm(npx.constLast().pid), "npx outlived SIGTERM");
        for (const Noted& one : background)
            QVERIFY2(endsOnSigterm(one.pid), qPrintable(QStringLiteral("the profile's %1 outlived SIGTERM").arg(one.pid)));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A session without a bus: libdbus and GLib start one through dbus-launch
    // (a stand-in that starts a real daemon, which offers the accessibility
    // bus). The program then goes its main roads in one run: recording, the
    // desktop's opener for a folder, a provider's set-up that runs its
    // command-line agent, the Agents dashboard and its page. Everything it
    // started, alive or noted by a stand-in, has no quit signal blocked;
    // only its signal thread takes them; once it has quit, SIGTERM ends
    // every one of them still running.
    void everythingTheProgramStartsEndsOnSigterm()
    {
        // An accessibility bus an earlier test left named on the display would
        // be the one the program reaches.
        QProcess::execute(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("AT_SPI_BUS")});
        AppSandbox sandbox({.sessionBus = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QString log = sandbox.path(QStringLiteral("signals.log"));
        installDashboard(sandbox, log);
        const auto endNoted = qScopeGuard([&] { endWhatWasNoted(log); });
        QVERIFY(!QTest::currentTestFailed());

        // The bus dbus-launch starts: the tests' own configuration, which
        // offers only the accessibility bus.
        TestSessionBus bus(sandbox.path(QStringLiteral("bus")));
        QVERIFY(bus.offerAccessibilityBus());
        QString why;
        const QString configuration = bus.writeConfiguration(&why);
        QVERIFY2(!configuration.isEmpty(), qPrintable(why));
        const QString busAddress = sandbox.path(QStringLiteral("bus/address"));
        const QString bin = sandbox.path(QStringLiteral("program-bin"));
        QVERIFY(QDir().mkpath(bin));
        for (const QString& name : {QStringLiteral("dbus-launch"), QStringLiteral("xdg-open")})
            QVERIFY(QFile::copy(TestPaths::source("/fixtures/child-signals/") + name, QDir(bin).filePath(name)));
        sandbox.setVariable(QStringLiteral("PATH"), bin + u':' + qEnvironmentVariable("PATH"));
        // libdbus runs the installed dbus-launch where there is one (dbus-x11),
        // and the one on the search path only where there is none.
        const QString installed = QStringLiteral("/usr/bin/dbus-launch");
        if (QFile::exists(installed)) {
            if (!PrivateMounts::available())
                QSKIP(qPrintable(QStringLiteral("dbus-x11's dbus-launch cannot be stood in for: ")
                                 + PrivateMounts::unavailableReason()));
            const QString bound = PrivateMounts::bindOver(QDir(bin).filePath(QStringLiteral("dbus-launch")), installed);
            QVERIFY2(bound.isEmpty(), qPrintable(bound));
        }
        const auto unbind = qScopeGuard([&] {
            if (QFile::exists(installed))
                PrivateMounts::unmount(installed);
        });
        sandbox.setVariable(QStringLiteral("CHILD_SIGNALS_BUS_CONFIG"), configuration);
        sandbox.setVariable(QStringLiteral("CHILD_SIGNALS_BUS_ADDRESS"), busAddress);
        sandbox.unsetVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

        // A provider's command-line agent: each call notes its signals.
        const QString agent = sandbox.path(QStringLiteral("agent"));
        QVERIFY(QDir().mkpath(agent));
        sandbox.installOnLoginPath(QStringLiteral("claude"), TestPaths::source("/fixtures/agents/fake-agent"));
        sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), agent);
        for (int call = 1; call <= 8; ++call) {
            write(QDir(agent).filePath(QStringLiteral("hook-%1").arg(call)), ". \"$CHILD_SIGNALS_REPORT\" claude\n");
            write(QDir(agent).filePath(QStringLiteral("stdout-%1").arg(call)), "4\n");
        }

        const QByteArray mark = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        sandbox.setProgramVariable(QStringLiteral("CHILD_SIGNALS_MARK"), QString::fromLatin1(mark));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const qint64 program = sandbox.processId();
        Descendants descendants("CHILD_SIGNALS_MARK=" + mark, program);
        // Whatever the outcome, nothing of it is left running.
        const auto endDescendants = qScopeGuard([&] {
            descendants.stop();
            for (const qint64 pid : descendants.alive())
                ::kill(pid_t(pid), SIGKILL);
        });

        // The bus it asked for; the screen reader reaches the program's
        // accessibility bus through it.
        BOUNDED_TRY_VERIFY2(QFile::exists(busAddress) || !sandbox.isRunning(), sandbox.outputEnd().constData(), 60000);
        QFile kept(busAddress);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QString session = QString::fromUtf8(kept.readLine()).trimmed();
        const QString accessibility = TestSessionBus::startAccessibilityBusOn(session, &why);
        QVERIFY2(!accessibility.isEmpty(), qPrintable(why));
        sandbox.setVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session);
        sandbox.setVariable(QStringLiteral("AT_SPI_BUS_ADDRESS"), accessibility);
        BOUNDED_TRY_VERIFY2(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots")) > 0,
                            sandbox.outputEnd().constData(), 60000);

        // The opener, for the recordings folder.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Settings"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Storage")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Open Recordings"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(!notedAs(notedIn(log), QStringLiteral("xdg-open")).isEmpty(), 30000);

        // Claude Code's set-up, up to its test's verdict.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Providers")));
        const QRect tab = sandbox.accessibleExtents(QStringLiteral("Connection health"), QStringLiteral("heading"));
        const auto editClaude = [&] {
            if (sandbox.pressAccessible(QStringLiteral("Edit configuration Claude"), QStringLiteral("push button"), 1500))
                return true;
            AppSandbox::scrollAt(tab.center(), 1);
            return false;
        };
        BOUNDED_TRY_VERIFY2(editClaude(), qPrintable(sandbox.accessibleTree()), 60000);
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Check installations"), QStringLiteral("page tab"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressTopmostAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        const auto onTheTestStep = [&] {
            if (sandbox.waitForAccessible(QStringLiteral("Test CLI"), QStringLiteral("push button"), 1000))
                return true;
            sandbox.pressTopmostAccessible(QStringLiteral("Next"), QStringLiteral("push button"), 1000);
            return false;
        };
        BOUNDED_TRY_VERIFY2(onTheTestStep(), qPrintable(sandbox.accessibleTree()), 60000);
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Test CLI"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Test successful."), {}, 60000), qPrintable(sandbox.accessibleTree()));

        // The dashboard, and its page, once the set-up is closed.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        BOUNDED_TRY_VERIFY2(!sandbox.isShowing(QStringLiteral("Test CLI"), 1000), qPrintable(sandbox.accessibleTree()), 30000);
        setUpTheDashboard(sandbox);
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Open Agents"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Agents dashboard stand-in"), {}, 60000),
                 qPrintable(sandbox.accessibleTree()));

        // What the stand-ins noted, road by road.
        const QList<Noted> noted = notedIn(log);
        for (const QString& name : {QStringLiteral("dbus-launch"), QStringLiteral("xdg-open"), QStringLiteral("claude"),
                                    QStringLiteral("npx"), QStringLiteral("profile-background")})
            QVERIFY2(!notedAs(noted, name).isEmpty(), qPrintable(name + QStringLiteral(" noted nothing")));
        QVERIFY2(blockingAQuitSignal(noted).isEmpty(), qPrintable(blockingAQuitSignal(noted)));
        // The shells of the stand-ins (not dbus-launch's Python, which
        // ignores it itself) die of a broken pipe, as the program does not.
        for (const Noted& one : noted) {
            if (one.name != u"dbus-launch")
                QVERIFY2(!(one.ignored & bit(SIGPIPE)), qPrintable(one.name + QStringLiteral(" ignores SIGPIPE")));
        }
        // Every descendant seen, and the program's own threads.
        QVERIFY2(descendants.keepingAQuitSignalBlocked().isEmpty(), qPrintable(descendants.keepingAQuitSignalBlocked()));
        const QString threads = threadsThatTakeTheQuitSignalsWrongly(program);
        QVERIFY2(threads.isEmpty(), qPrintable(threads));

        // Once the program has quit, what it started and is still running
        // (the buses, the profile's program) ends on SIGTERM.
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QVERIFY2(!sandbox.output().contains(OrderlyEnd::kCutShort), sandbox.outputEnd().constData());
        const QList<qint64> left = descendants.alive();
        descendants.stop();
        QVERIFY2(descendants.keepingAQuitSignalBlocked().isEmpty(), qPrintable(descendants.keepingAQuitSignalBlocked()));
        QStringList outlived;
        for (const qint64 pid : left) {
            const QString name = signalsOf(pid).name;
            if (!endsOnSigterm(pid)) {
                outlived << QStringLiteral("%1 (%2)").arg(name).arg(pid);
                ::kill(pid_t(pid), SIGKILL);
            }
        }
        QVERIFY2(outlived.isEmpty(), qPrintable(outlived.join(u'\n')));
        // The roads were all taken: the buses ran, and the dashboard's page.
        const QString seen = descendants.names();
        for (const QString& name : {QStringLiteral("dbus-daemon"), QStringLiteral("at-spi-bus-laun"), QStringLiteral("QtWebEngineProc")})
            QVERIFY2(seen.contains(name), qPrintable(QStringLiteral("no %1 among %2").arg(name, seen)));
    }

    // Started with SIGINT ignored, as a shell without job control starts
    // `ombrix &` from a script: a Ctrl+C meant for the script leaves Ombrix
    // running; SIGTERM still ends it in order.
    void anInterruptIgnoredAtLaunchIsLeftToOthers()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before{};
        QCOMPARE(::sigaction(SIGINT, &ignore, &before), 0); // the launch inherits it
        const bool launched = sandbox.launch();
        ::sigaction(SIGINT, &before, nullptr);
        QVERIFY(launched);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY2(AppSandbox::isWindowShown(kTitle) || !sandbox.isRunning(), sandbox.outputEnd().constData(), 90000);

        QCOMPARE(::kill(pid_t(sandbox.processId()), SIGINT), 0);
        // A quit asked for would be known at once: a launch a moment later
        // would be told that Ombrix quits, and wait to start in its place.
        QTest::qWait(1000);
        QCOMPARE(sandbox.runSecondLaunch({}), 0);
        QVERIFY2(sandbox.isRunning(), sandbox.outputEnd().constData());
        QVERIFY(AppSandbox::isWindowShown(kTitle));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QVERIFY2(sandbox.output().contains(OrderlyEnd::kCheckpointed), sandbox.outputEnd().constData());
        QVERIFY(!sandbox.runMarkerLeft());
    }
};

// A mount namespace of its own, where the installed dbus-launch can be stood in for.
QTEST_MAIN_WRAPPER(ChildSignalsRoadTest, PrivateMounts::enter(); QTEST_MAIN_SETUP())
#include "tst_x11_child_signals_road.moc"
