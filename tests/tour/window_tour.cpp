// A tour of the whole window, for people to look at rather than a test: the
// built `ombrix` in a throw-away sandbox (as the whole-program tests run it),
// a seeded fortnight of cards with real captures today, a Gemini stand-in
// for the chat, a fake `gh` for the star prompt and a desktop portal that
// says light or dark. It walks every page and state over AT-SPI and saves one
// PNG of the screen each, named "<appearance>-<number>-<page>.png", into one
// folder. A step that cannot be reached is reported and the tour goes on.
//
//   tools/window-tour.sh [FOLDER]      (runs this on an X display of its own)

#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/StorageManager.h"
#include "System/ReleaseNotes.h"
#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTextStream>
#include <QThread>

#include <functional>
#include <unistd.h>
#include <utility>

namespace {

const QString kGeminiKey = QStringLiteral("AIzaWindowTourKey0123456789");

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The program's clock: 16:00 today, whatever the hour the tour runs at.
QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(16, 0));
    return start;
}

QDateTime at(int daysBack, int hour, int minute = 0)
{
    return QDateTime(clockStart().date().addDays(-daysBack), QTime(hour, minute));
}

void pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

// Lets the screen come to rest: until three grabs 400 ms apart are the same
// (animations, loads and entrances done), at most `limitMs`.
QImage settledScreen(int limitMs = 8000)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage previous = screen->grabWindow(0).toImage();
    int still = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs && still < 2) {
        pause(400);
        QImage next = screen->grabWindow(0).toImage();
        still = next == previous ? still + 1 : 0;
        previous = next;
    }
    return previous;
}

// The program's window on the display: without a window manager it stands
// at the top left, on the black of the empty screen.
QImage windowOf(const QImage& screen)
{
    int right = 0, bottom = 0;
    for (int y = 0; y < screen.height(); y += 2)
        for (int x = 0; x < screen.width(); x += 2)
            if (screen.pixel(x, y) != qRgb(0, 0, 0)) {
                right = std::max(right, x + 2);
                bottom = std::max(bottom, y + 2);
            }
    return right > 0 && bottom > 0 ? screen.copy(0, 0, std::min(right, screen.width()), std::min(bottom, screen.height()))
                                   : screen;
}

// Cards of one day: the week's pattern, with an idle hour at noon.
void seedDay(TimelineSeed& seed, int daysBack)
{
    seed.card(at(daysBack, 9), at(daysBack, 9, 50), QStringLiteral("Planning the week with the team"), QStringLiteral("Work"),
              QStringLiteral("Calendar"));
    seed.card(at(daysBack, 10), at(daysBack, 11, 30), QStringLiteral("Writing the parser for the import"), QStringLiteral("Work"),
              QStringLiteral("Editor"));
    seed.card(at(daysBack, 11, 30), at(daysBack, 12), QStringLiteral("Reading the news"), QStringLiteral("Personal"),
              QStringLiteral("Firefox"));
    seed.idleCard(at(daysBack, 12), at(daysBack, 13));
    seed.card(at(daysBack, 13), at(daysBack, 14, 20), QStringLiteral("Reviewing pull requests"), QStringLiteral("Work"),
              QStringLiteral("Firefox"));
    seed.card(at(daysBack, 14, 20), at(daysBack, 14, 40), QStringLiteral("Scrolling videos"), QStringLiteral("Distraction"),
              QStringLiteral("YouTube"));
}

// A fortnight before today, today's cards over real captures (so the
// inspector, the slideshow and the review have pictures), yesterday's goal
// plan (the goal prompt opens on its review), and settings for an onboarded
// person who is not recording.
void seedWorld(AppSandbox& sandbox, const QJsonObject& extraSettings)
{
    QJsonObject settings{{QStringLiteral("didOnboard"), true},
                         {QStringLiteral("isRecording"), false},
                         {QStringLiteral("isDailyUnlocked"), true},
                         {QStringLiteral("saveAllTimelapsesToDisk"), true}};
    for (auto it = extraSettings.begin(); it != extraSettings.end(); ++it)
        settings.insert(it.key(), it.value());
    sandbox.writeSettings(settings);
    const QList<qint64> morning = sandbox.seedCaptures(at(0, 9), 31, 10);
    const QList<qint64> parser = sandbox.seedCaptures(at(0, 10, 7), 31, 10);
    const QList<qint64> review = sandbox.seedCaptures(at(0, 13), 31, 10);
    TimelineSeed seed(sandbox.storage());
    for (int back = 1; back <= 13; ++back)
        seedDay(seed, back);
    seed.cardOverCaptures(morning, at(0, 9), at(0, 9, 50), QStringLiteral("Planning the week with the team"),
                          QStringLiteral("Work"), QStringLiteral("Planned the week's **release** with the team."));
    seed.cardOverCaptures(parser, at(0, 10), at(0, 11, 30), QStringLiteral("Writing the parser for the import"),
                          QStringLiteral("Work"), QStringLiteral("Wrote the CSV parser and its tests in `Editor`."));
    seed.card(at(0, 11, 30), at(0, 12), QStringLiteral("Reading the news"), QStringLiteral("Personal"), QStringLiteral("Firefox"));
    seed.idleCard(at(0, 12), at(0, 13));
    seed.cardOverCaptures(review, at(0, 13), at(0, 14, 20), QStringLiteral("Reviewing pull requests"), QStringLiteral("Work"));
    seed.failedBatch(at(0, 14, 30), at(0, 15));
    seed.batches(45, at(20, 8));
    DayGoalPlan yesterday;
    yesterday.day = clockStart().date().addDays(-1).toString(Qt::ISODate);
    yesterday.focusTargetMinutes = 240;
    yesterday.distractionLimitMinutes = 30;
    yesterday.focusCategories = {{QStringLiteral("00000000-0000-0000-0000-0000000000AA"), QStringLiteral("Work"),
                                  QStringLiteral("#B984FF"), 0}};
    sandbox.storage().saveDayGoalPlan(yesterday);
    sandbox.closeStorage();
}

class Tour {
public:
    Tour(QDir folder, QString appearance) : m_folder(std::move(folder)), m_appearance(std::move(appearance)) {}

    void use(AppSandbox* sandbox) { m_sandbox = sandbox; }

    // Reaches a state, then saves the settled screen as `name`.
    bool step(const QString& name, const std::function<bool()>& reach)
    {
        QElapsedTimer timer;
        timer.start();
        const bool reached = reach();
        if (!reached) {
            m_missed.append(m_appearance + QLatin1Char('/') + name);
            out() << "  missed  " << name << "  (the window's accessible tree is in missed-" << m_appearance << '-' << name
                  << ".txt)\n";
            out().flush();
            QFile tree(m_folder.filePath(QStringLiteral("missed-%1-%2.txt").arg(m_appearance, name)));
            if (tree.open(QIODevice::WriteOnly))
                tree.write(m_sandbox->accessibleTree(5000).toUtf8());
            return false;
        }
        const QString file = m_folder.filePath(QStringLiteral("%1-%2-%3.png")
                                                   .arg(m_appearance)
                                                   .arg(++m_count, 2, 10, QLatin1Char('0'))
                                                   .arg(name));
        windowOf(settledScreen()).save(file);
        out() << "  saved   " << QFileInfo(file).fileName() << "  (" << timer.elapsed() << " ms)\n";
        out().flush();
        return true;
    }

    // A state reached with a moving picture, by a click at `point` (the
    // pointer then moves off the window, so that it lights nothing up). The
    // window is read as fast as it can be from before the click until 2 s
    // after the click tool has ended (a frame kept when it differs from the
    // one before). Once the screen has settled, `watched` names the area that
    // moves (in the window); the frames on screen `moments` (ms) after the
    // first one that shows a change there are saved as
    // "<appearance>-<number>-<name>-<ms>ms.png".
    bool movingStep(const QString& name, QPoint point, const std::function<QRect()>& watched, const QList<int>& moments)
    {
        const QImage before = windowOf(settledScreen()).convertToFormat(QImage::Format_RGB32);
        QList<std::pair<qint64, QImage>> frames;
        QProcess click;
        if (!point.isNull()) {
            click.start(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
                         QStringLiteral("1"), QStringLiteral("mousemove"), QString::number(before.width() + 40),
                         QString::number(before.height() + 40)});
        }
        if (click.waitForStarted(10000)) {
            QScreen* screen = QGuiApplication::primaryScreen();
            QElapsedTimer clock;
            clock.start();
            qint64 clicked = -1;
            while ((clicked < 0 || clock.elapsed() < clicked + 2000) && clock.elapsed() < 30000) {
                QImage image = screen->grabWindow(0, 0, 0, before.width(), before.height()).toImage().convertToFormat(QImage::Format_RGB32);
                if (frames.isEmpty() || frames.last().second != image)
                    frames.append({clock.elapsed(), std::move(image)});
                if (clicked < 0 && (click.waitForFinished(0) || click.state() == QProcess::NotRunning))
                    clicked = clock.elapsed();
            }
        }
        settledScreen();
        const QRect area = frames.isEmpty() ? QRect() : watched().intersected(before.rect());
        // The first frame whose watched area differs from the screen before.
        qint64 first = -1;
        for (const auto& [ms, image] : std::as_const(frames)) {
            int change = 0;
            for (int y = area.top(); y <= area.bottom() && change <= 8; y += 2)
                for (int x = area.left(); x <= area.right() && change <= 8; x += 2)
                    change = std::max(change, std::abs(qGray(image.pixel(x, y)) - qGray(before.pixel(x, y))));
            if (change > 8) {
                first = ms;
                break;
            }
        }
        if (first < 0) {
            m_missed.append(m_appearance + QLatin1Char('/') + name);
            out() << "  missed  " << name << "  (no change seen)\n";
            out().flush();
            return false;
        }
        ++m_count;
        for (const int moment : moments) {
            // The frame on screen at that moment: the last one kept by then.
            const std::pair<qint64, QImage>* shown = nullptr;
            for (const auto& frame : std::as_const(frames))
                if (frame.first >= first && frame.first <= first + moment)
                    shown = &frame;
            const QString file = m_folder.filePath(QStringLiteral("%1-%2-%3-%4ms.png")
                                                       .arg(m_appearance)
                                                       .arg(m_count, 2, 10, QLatin1Char('0'))
                                                       .arg(name)
                                                       .arg(moment));
            shown->second.save(file);
            out() << "  saved   " << QFileInfo(file).fileName() << "  (shown from " << shown->first - first
                  << " ms after the first change; " << frames.size() << " frames)\n";
        }
        out().flush();
        return true;
    }

    // The usual moves, each true when it worked.
    bool press(const QString& name, const QString& role = {}, int timeoutMs = 10000) const
    {
        return m_sandbox->pressAccessible(name, role, timeoutMs);
    }
    // A control that may be scrolled out of its view (a timeline card).
    bool pressScrolled(const QString& name, const QString& role = {}, int timeoutMs = 10000) const
    {
        return m_sandbox->pressScrolledAccessible(name, role, timeoutMs);
    }
    bool wait(const QString& name, const QString& role = {}, int timeoutMs = 10000) const
    {
        return m_sandbox->waitForAccessible(name, role, timeoutMs);
    }
    // A showing node whose name starts with `prefix` and ends with `suffix`.
    QString findName(const QString& prefix, const QString& suffix) const
    {
        for (const AccessibleNode& node : AccessibleTree::nodes(m_sandbox->accessibleTree()))
            if (node.name.startsWith(prefix) && node.name.endsWith(suffix) && node.isShowing())
                return node.name;
        return {};
    }
    static bool key(const QString& name)
    {
        const bool pressed = AppSandbox::pressKey(name);
        pause(600);
        return pressed;
    }

    // The program's own output of one run, beside the pictures
    // ("<appearance>-<run>.log"): what it warned about while it was shown.
    void saveLog(const QString& run) const
    {
        QFile log(m_folder.filePath(QStringLiteral("%1-%2.log").arg(m_appearance, run)));
        if (m_sandbox && log.open(QIODevice::WriteOnly))
            log.write(m_sandbox->output());
    }

    QStringList missed() const { return m_missed; }
    int count() const { return m_count; }

private:
    QDir m_folder;
    QString m_appearance;
    AppSandbox* m_sandbox = nullptr;
    int m_count = 0;
    QStringList m_missed;
};

// The main window's pages on a seeded fortnight.
void mainWindow(Tour& tour, AppSandbox& sandbox, GeminiStandIn& gemini)
{
    gemini.setChatFallback(GeminiStandIn::textReply(
        {QStringLiteral("You spent most of the morning **writing the parser** for the import, then reviewed pull "
                        "requests after lunch.\n\n"),
         QStringLiteral("```chart type=bar\n{\"title\":\"Today by activity\",\"x\":[\"Parser\",\"Reviews\",\"Planning\","
                        "\"News\"],\"y\":[90,80,50,30]}\n```\n\n"),
         QStringLiteral("```suggestions\n[\"What about yesterday?\",\"Where did I lose focus?\"]\n```")}));
    if (!sandbox.launch()) {
        out() << "  the program did not start\n";
        return;
    }
    tour.use(&sandbox);
    // Past the launch animation.
    tour.wait(QStringLiteral("Timeline"), u"push button"_qs, 90000);
    settledScreen();

    // The goal prompt opens by itself on yesterday's review.
    tour.step(QStringLiteral("goal-flow-review"), [&] { return tour.wait(QStringLiteral("Yesterday’s review"), u"dialog"_qs, 30000); });
    tour.step(QStringLiteral("goal-flow-setup"), [&] {
        return tour.press(QStringLiteral("Set today’s goals"), u"push button"_qs)
            && tour.wait(QStringLiteral("Today’s goals"), u"dialog"_qs);
    });
    tour.press(QStringLiteral("Confirm"), u"push button"_qs);

    tour.step(QStringLiteral("timeline-day"), [&] { return tour.wait(QStringLiteral("Your day so far"), {}, 60000); });
    tour.step(QStringLiteral("day-panel-scrolled"), [&] {
        const QRect heading = sandbox.accessibleExtents(QStringLiteral("Your day so far"));
        return heading.isValid() && AppSandbox::scrollAt(heading.center() + QPoint(0, 200), 12);
    });
    tour.step(QStringLiteral("inspector"), [&] {
        return tour.pressScrolled(QStringLiteral("Writing the parser for the import"), u"push button"_qs)
            && tour.wait(QStringLiteral("Change category"), u"push button"_qs);
    });
    tour.step(QStringLiteral("category-picker"), [&] { return tour.press(QStringLiteral("Change category"), u"push button"_qs); });
    Tour::key(QStringLiteral("Escape"));
    tour.step(QStringLiteral("slideshow"), [&] {
        return tour.press(QStringLiteral("Play slideshow"), u"push button"_qs)
            && tour.wait(QStringLiteral("Close slideshow"), u"push button"_qs);
    });
    tour.press(QStringLiteral("Close slideshow"), u"push button"_qs);
    tour.step(QStringLiteral("review"), [&] {
        const QString button = tour.findName(QString(), QStringLiteral(" to review"));
        return !button.isEmpty() && tour.press(button, u"push button"_qs)
            && tour.wait(QStringLiteral("Planning the week with the team"), u"heading"_qs);
    });
    Tour::key(QStringLiteral("Escape"));
    tour.step(QStringLiteral("timeline-yesterday"), [&] {
        return tour.press(QStringLiteral("Previous"), u"push button"_qs) && tour.wait(QStringLiteral("Today"), u"push button"_qs);
    });
    tour.press(QStringLiteral("Today"), u"push button"_qs);
    tour.step(QStringLiteral("timeline-week"), [&] { return tour.press(QStringLiteral("Week"), u"push button"_qs); });
    tour.press(QStringLiteral("Day"), u"push button"_qs);
    // The star prompt (a fake `gh` that has not starred), then away with it.
    tour.step(QStringLiteral("star-prompt"), [&] { return tour.wait(QStringLiteral("Star Ombrix on GitHub"), {}, 30000); });
    tour.press(QStringLiteral("Later"), u"push button"_qs);
    tour.step(QStringLiteral("category-editor"), [&] {
        return tour.press(QStringLiteral("Edit categories"), u"push button"_qs) && tour.wait(QStringLiteral("Close"), u"push button"_qs);
    });
    tour.step(QStringLiteral("category-editor-colours"), [&] {
        return sandbox.pressTopmostAccessible(QStringLiteral("Next"), u"push button"_qs) && tour.wait(QStringLiteral("Back"), u"push button"_qs);
    });
    Tour::key(QStringLiteral("Escape"));

    tour.step(QStringLiteral("daily"), [&] {
        return tour.press(QStringLiteral("Daily"), u"push button"_qs) && tour.wait(QStringLiteral("Highlights from Yesterday"), u"heading"_qs);
    });
    tour.step(QStringLiteral("weekly"), [&] {
        return tour.press(QStringLiteral("Weekly"), u"push button"_qs) && tour.wait(QStringLiteral("Previous week"), u"push button"_qs, 30000);
    });
    // Down the page a few sections at a time, the pointer in the page's margin
    // (over a chart it would show that chart's hover state).
    for (int page = 1; page <= 5; ++page)
        tour.step(QStringLiteral("weekly-scrolled-%1").arg(page), [&] {
            const QRect tab = sandbox.accessibleExtents(QStringLiteral("Weekly"), u"push button"_qs);
            return tab.isValid() && AppSandbox::scrollAt(tab.center() + QPoint(70, 100), 4);
        });

    tour.step(QStringLiteral("chat"), [&] {
        return tour.press(QStringLiteral("Chat"), u"push button"_qs) && tour.wait(QStringLiteral("Unlock Beta"), {}, 30000);
    });
    // The welcome card's entrance as "Unlock Beta" opens the chat: the card
    // sharpens from a blur (read around its heading, above its first question).
    tour.movingStep(
        QStringLiteral("chat-welcome"), sandbox.accessibleExtents(QStringLiteral("Unlock Beta"), u"push button"_qs).center(),
        [&] {
            const QRect row = sandbox.settledExtents(QStringLiteral("Generate standup notes for yesterday"), u"push button"_qs);
            return row.isValid() ? QRect(row.left() + 54, row.top() - 130, 300, 110) : QRect();
        },
        {0, 100, 400});
    tour.step(QStringLiteral("chat-answer"), [&] {
        if (sandbox.isShowing(QStringLiteral("Unlock Beta")))
            tour.press(QStringLiteral("Unlock Beta"), u"push button"_qs, 5000);
        const QString composer = QStringLiteral("Ask about your Ombrix data...");
        const QRect field = sandbox.accessibleExtents(composer, {}, 30000);
        if (field.isEmpty() || !AppSandbox::clickAt(field.center()))
            return false;
        pause(500);
        return AppSandbox::typeText(QStringLiteral("What did I do today?"))
            && tour.press(QStringLiteral("Send"), u"push button"_qs)
            && tour.wait(QStringLiteral("Where did I lose focus?"), u"push button"_qs, 60000);
    });
    tour.step(QStringLiteral("chat-history"), [&] {
        return tour.press(QStringLiteral("Toggle chat history"), u"push button"_qs) && tour.wait(QStringLiteral("TODAY"));
    });

    tour.step(QStringLiteral("flow"), [&] {
        if (!tour.press(QStringLiteral("Flow"), u"push button"_qs) || !tour.wait(QStringLiteral("Flow"), u"panel"_qs))
            return false;
        // Its page says it is loaded once its progress indicator has gone.
        for (int i = 0; i < 60 && sandbox.isShowing(QStringLiteral("Loading Flow")); ++i)
            pause(500);
        return true;
    });
    tour.step(QStringLiteral("agents"), [&] { return tour.press(QStringLiteral("Agents"), u"push button"_qs) && tour.wait(QStringLiteral("Agents"), u"heading"_qs); });
    // The window's menu, each item with its keys.
    tour.step(QStringLiteral("window-menu"), [&] { return Tour::key(QStringLiteral("alt+o")) && tour.wait(QStringLiteral("Quit")); });
    Tour::key(QStringLiteral("Escape"));

    tour.step(QStringLiteral("settings"), [&] {
        return tour.press(QStringLiteral("Settings"), u"push button"_qs) && tour.wait(QStringLiteral("Settings"), u"heading"_qs);
    });
    // Each tab, once a text of its own shows (on a busy machine a tab can
    // take a moment; the picture is taken either way).
    const QList<std::pair<const char*, const char*>> settingsTabs{{"Account", "Ombrix account"},
                                                                  {"Storage", "Recording status"},
                                                                  {"Privacy", "Recording privacy"},
                                                                  {"Providers", "Current configuration"},
                                                                  {"MCP / CLI", "Connect to AI tools"},
                                                                  {"Export", "Export your data"},
                                                                  {"Other", "App preferences"}};
    for (const std::pair<const char*, const char*>& tabAndText : settingsTabs) {
        const QString tab = QString::fromUtf8(tabAndText.first);
        tour.step(QStringLiteral("settings-") + tab.toLower().remove(QLatin1Char(' ')).replace(u'/', u'-'), [&] {
            if (!tour.press(tab, u"push button"_qs))
                return false;
            tour.wait(QString::fromUtf8(tabAndText.second), {}, 10000);
            return true;
        });
    }

    tour.step(QStringLiteral("support"), [&] {
        return tour.press(QStringLiteral("Support"), u"push button"_qs) && tour.wait(QStringLiteral("Copy debug logs"), u"push button"_qs);
    });
    sandbox.terminate();
    tour.saveLog(QStringLiteral("main"));
}

// The release notes over the window, on a launch after an update.
void whatsNew(Tour& tour, AppSandbox& sandbox)
{
    if (!sandbox.launch())
        return;
    tour.use(&sandbox);
    const QString version = WhatsNewConfiguration::builtInReleaseNote()->version;
    tour.step(QStringLiteral("whats-new"), [&] {
        return tour.wait(QStringLiteral("What's New in ") + version + QStringLiteral(" \U0001F389"), {}, 60000);
    });
    sandbox.terminate();
    tour.saveLog(QStringLiteral("whats-new"));
}

// The Flow tab of a program run as root with Chromium's sandbox on, where no
// web page can be shown: its card says what to do instead.
void flowAsRoot(Tour& tour, AppSandbox& sandbox)
{
    sandbox.unsetVariable(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    sandbox.unsetVariable(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false},
                           {QStringLiteral("gitHubStarPromptDone"), true}});
    if (!sandbox.launch())
        return;
    tour.use(&sandbox);
    tour.wait(QStringLiteral("Timeline"), u"push button"_qs, 90000);
    tour.step(QStringLiteral("flow-as-root"), [&] {
        return tour.press(QStringLiteral("Flow"), u"push button"_qs) && tour.wait(QStringLiteral("Couldn't load Flow"), {}, 30000);
    });
    sandbox.terminate();
    tour.saveLog(QStringLiteral("flow-as-root"));
}

// The first run, step by step, with Gemini's set-up against the stand-in.
void onboarding(Tour& tour, AppSandbox& sandbox)
{
    if (!sandbox.launch())
        return;
    tour.use(&sandbox);
    tour.step(QStringLiteral("onboarding-role"), [&] { return tour.wait(QStringLiteral("Software Engineer"), {}, 120000); });
    tour.step(QStringLiteral("onboarding-referral"), [&] {
        return tour.press(QStringLiteral("Designer")) && tour.press(QStringLiteral("Continue"), u"push button"_qs)
            && tour.wait(QStringLiteral("Friend or colleague"), {}, 30000);
    });
    tour.step(QStringLiteral("onboarding-provider"), [&] {
        return tour.press(QStringLiteral("Friend or colleague")) && tour.press(QStringLiteral("Continue"), u"push button"_qs)
            && tour.wait(QStringLiteral("Select Gemini"), u"push button"_qs, 30000);
    });
    tour.step(QStringLiteral("onboarding-gemini-key-link"), [&] {
        return tour.press(QStringLiteral("Select Gemini"), u"push button"_qs) && tour.wait(QStringLiteral("Get API key"), u"page tab"_qs);
    });
    tour.step(QStringLiteral("onboarding-gemini-key"), [&] {
        if (!tour.press(QStringLiteral("Next"), u"push button"_qs))
            return false;
        const QRect eye = sandbox.accessibleExtents(QStringLiteral("Show API key"), u"push button"_qs);
        return eye.isValid() && AppSandbox::clickAt(QPoint(eye.left() - 80, eye.center().y()))
            && AppSandbox::typeText(kGeminiKey);
    });
    tour.step(QStringLiteral("onboarding-gemini-test"), [&] {
        return tour.press(QStringLiteral("Next"), u"push button"_qs) && tour.press(QStringLiteral("Test connection"), u"push button"_qs)
            && tour.wait(QStringLiteral("Connection successful."), {}, 60000);
    });
    tour.step(QStringLiteral("onboarding-gemini-done"), [&] { return tour.press(QStringLiteral("Next"), u"push button"_qs); });
    tour.step(QStringLiteral("onboarding-screen-recording"), [&] {
        return tour.press(QStringLiteral("Complete setup"), u"push button"_qs) && tour.wait(QStringLiteral("Next"), u"push button"_qs, 30000);
    });
    tour.step(QStringLiteral("onboarding-goal"), [&] {
        for (int i = 0; i < 20; ++i) {
            if (tour.wait(QStringLiteral("Skip"), u"push button"_qs, 3000))
                return true;
            tour.press(QStringLiteral("Next"), u"push button"_qs, 2000);
        }
        return false;
    });
    tour.step(QStringLiteral("onboarding-complete"), [&] {
        return tour.press(QStringLiteral("Skip"), u"push button"_qs) && tour.wait(QStringLiteral("Launch Ombrix"), u"push button"_qs, 30000);
    });
    sandbox.terminate();
    tour.saveLog(QStringLiteral("onboarding"));
}

// One appearance: the main window, the release notes and the first run.
QStringList tourIn(const QDir& folder, bool dark)
{
    const QString appearance = dark ? QStringLiteral("dark") : QStringLiteral("light");
    out() << appearance << '\n';
    Tour tour(folder, appearance);
    const auto withPortal = [dark](AppSandbox& sandbox) {
        auto portal = std::make_unique<FakeDesktopPortal>(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        portal->settings().colorScheme = dark ? 1 : 2;
        if (!portal->start())
            out() << "  the desktop portal did not start\n";
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        return portal;
    };
    const QString version = WhatsNewConfiguration::builtInReleaseNote()->version;
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        if (!sandbox.isReady())
            return {sandbox.why()};
        if (!sandbox.storeApiKey(QStringLiteral("gemini"), kGeminiKey))
            out() << "  the Gemini key could not be stored: the chat stays locked\n";
        const auto portal = withPortal(sandbox);
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        sandbox.installOnLoginPath(QStringLiteral("gh"), TestPaths::source("/fixtures/gh/fake-gh"));
        seedWorld(sandbox, {{QStringLiteral("lastSeenWhatsNewVersion"), version}});
        mainWindow(tour, sandbox, gemini);
        // After an update: the release notes (the goal prompt was handled).
        QJsonObject settings = sandbox.settings();
        settings.insert(QStringLiteral("lastSeenWhatsNewVersion"), QStringLiteral("0.0.9"));
        settings.insert(QStringLiteral("gitHubStarPromptDone"), true);
        sandbox.writeSettings(settings);
        whatsNew(tour, sandbox);
    }
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        if (!sandbox.isReady())
            return {sandbox.why()};
        const auto portal = withPortal(sandbox);
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        onboarding(tour, sandbox);
    }
    if (::geteuid() == 0) {
        AppSandbox sandbox({.sessionBus = true});
        if (!sandbox.isReady())
            return {sandbox.why()};
        const auto portal = withPortal(sandbox);
        flowAsRoot(tour, sandbox);
    }
    out() << "  " << tour.count() << " screenshots\n";
    return tour.missed();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folderPath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::current().filePath(QStringLiteral("window-tour"));
    QDir folder(folderPath);
    folder.mkpath(QStringLiteral("."));
    for (const QString& old : folder.entryList({QStringLiteral("*.png"), QStringLiteral("*.log")}, QDir::Files))
        folder.remove(old);
    QElapsedTimer timer;
    timer.start();
    QStringList missed;
    for (const bool dark : {false, true})
        missed += tourIn(folder, dark);
    out() << "window tour: " << folder.entryList({QStringLiteral("*.png")}, QDir::Files).size() << " screenshots in "
          << folder.absolutePath() << " after " << timer.elapsed() / 1000 << " s\n";
    if (!missed.isEmpty())
        out() << "not reached: " << missed.join(QStringLiteral(", ")) << '\n';
    return missed.isEmpty() ? 0 : 1;
}
