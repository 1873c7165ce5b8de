// The screenshot shortcuts counted for analytics: which key combinations
// match, and that a press in the application's window is counted once and
// handed on unchanged.

#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/ScreenshotShortcutTracker.h"
#include "helpers/RecordingAnalyticsClient.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using Match = ScreenshotShortcutTracker::Match;
Q_DECLARE_METATYPE(std::optional<Match>)

namespace {

// A window that keeps the keys it receives.
class KeyWindow : public QWindow {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

} // namespace

class ScreenshotShortcutTrackerTests : public QObject {
    Q_OBJECT

private slots:
    void matchesTheDesktopsScreenshotKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<std::optional<Match>>("expected");
        const auto match = [](const char* name, bool clipboard) {
            return std::optional<Match>(Match{QString::fromLatin1(name), clipboard});
        };
        const std::optional<Match> none;
        const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier, meta = Qt::MetaModifier;

        QTest::newRow("Print") << int(Qt::Key_Print) << 0 << match("print", false);
        QTest::newRow("Shift+Print") << int(Qt::Key_Print) << shift << match("shift_print", false);
        QTest::newRow("Ctrl+Print") << int(Qt::Key_Print) << ctrl << match("ctrl_print", true);
        QTest::newRow("Ctrl+Shift+Print") << int(Qt::Key_Print) << (ctrl | shift) << match("ctrl_shift_print", true);
        QTest::newRow("Alt+Print") << int(Qt::Key_Print) << alt << match("alt_print", false);
        QTest::newRow("Super+Print") << int(Qt::Key_Print) << meta << match("super_print", false);
        QTest::newRow("Super+Shift+Print") << int(Qt::Key_Print) << (meta | shift) << match("super_shift_print", false);
        QTest::newRow("Super+Shift+S") << int(Qt::Key_S) << (meta | shift) << match("super_shift_s", true);
        QTest::newRow("keypad flag ignored") << int(Qt::Key_Print) << int(Qt::KeypadModifier) << match("print", false);

        QTest::newRow("Ctrl+Alt+Print") << int(Qt::Key_Print) << (ctrl | alt) << none;
        QTest::newRow("Super+Shift+Ctrl+S") << int(Qt::Key_S) << (meta | shift | ctrl) << none;
        QTest::newRow("Super+S") << int(Qt::Key_S) << meta << none;
        QTest::newRow("Shift+S") << int(Qt::Key_S) << shift << none;
        QTest::newRow("Super+Shift+4") << int(Qt::Key_4) << (meta | shift) << none;
    }
    void matchesTheDesktopsScreenshotKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(std::optional<Match>, expected);
        QCOMPARE(ScreenshotShortcutTracker::match(key, Qt::KeyboardModifiers(modifiers)), expected);
    }

    void aPressInTheActiveWindowIsCountedOnceAndHandedOn()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        AnalyticsService analytics(settings);
        auto events = std::make_shared<RecordingAnalyticsClient>();
        analytics.setClient(events);
        ScreenshotShortcutTracker tracker(analytics);

        KeyWindow window;
        window.resize(100, 100);
        window.show();
        window.requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, 10000);

        QTest::keyClick(&window, Qt::Key_Print); // not started yet
        tracker.start();
        tracker.start();
        QTest::keyClick(&window, Qt::Key_Print, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_A);
        tracker.stop();
        tracker.stop();
        QTest::keyClick(&window, Qt::Key_Print);

        QCOMPARE(events->propertiesOf(QStringLiteral("screenshot_taken")),
                 (QList<QVariantMap>{{{QStringLiteral("source"), QStringLiteral("keyboard_shortcut_heuristic")},
                                      {QStringLiteral("shortcut"), QStringLiteral("ctrl_print")},
                                      {QStringLiteral("copies_to_clipboard"), true}}}));
        QCOMPARE(window.keys, (QList<int>{Qt::Key_Print, Qt::Key_Control, Qt::Key_Print, Qt::Key_A, Qt::Key_Print}));
    }
};

QTEST_MAIN(ScreenshotShortcutTrackerTests)
#include "tst_screenshot_shortcut_tracker.moc"
