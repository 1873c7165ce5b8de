#include "System/ScreenshotShortcutTracker.h"

#include "System/AnalyticsService.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {

struct Shortcut {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
    bool copiesToClipboard;
};

// GNOME, KDE, Xfce and Cinnamon take these by default; Ctrl sends the picture
// to the clipboard instead of a file, and Super+Shift+S is the region snip of
// desktops that follow the Windows binding.
const Shortcut kShortcuts[] = {
    {Qt::Key_Print, Qt::NoModifier, "print", false},
    {Qt::Key_Print, Qt::ShiftModifier, "shift_print", false},
    {Qt::Key_Print, Qt::ControlModifier, "ctrl_print", true},
    {Qt::Key_Print, Qt::ControlModifier | Qt::ShiftModifier, "ctrl_shift_print", true},
    {Qt::Key_Print, Qt::AltModifier, "alt_print", false},
    {Qt::Key_Print, Qt::MetaModifier, "super_print", false},
    {Qt::Key_Print, Qt::MetaModifier | Qt::ShiftModifier, "super_shift_print", false},
    {Qt::Key_S, Qt::MetaModifier | Qt::ShiftModifier, "super_shift_s", true},
};

} // namespace

ScreenshotShortcutTracker& ScreenshotShortcutTracker::shared()
{
    static ScreenshotShortcutTracker* tracker = new ScreenshotShortcutTracker(AnalyticsService::shared());
    return *tracker;
}

ScreenshotShortcutTracker::ScreenshotShortcutTracker(AnalyticsService& analytics, QObject* parent)
    : QObject(parent), m_analytics(analytics)
{
}

ScreenshotShortcutTracker::~ScreenshotShortcutTracker()
{
    stop();
}

void ScreenshotShortcutTracker::start()
{
    if (m_started)
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_started = true;
}

void ScreenshotShortcutTracker::stop()
{
    if (!m_started)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_started = false;
}

std::optional<ScreenshotShortcutTracker::Match> ScreenshotShortcutTracker::match(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad and layout-group flags say where the key is, not what was held.
    const Qt::KeyboardModifiers held = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    for (const Shortcut& shortcut : kShortcuts) {
        if (shortcut.key == key && shortcut.modifiers == held)
            return Match{QString::fromLatin1(shortcut.name), shortcut.copiesToClipboard};
    }
    return std::nullopt;
}

bool ScreenshotShortcutTracker::eventFilter(QObject* watched, QEvent* event)
{
    // A key press reaches its window first and then the items inside it: the
    // window's delivery alone counts.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()
        && QGuiApplication::applicationState() == Qt::ApplicationActive) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (!keyEvent->isAutoRepeat()) {
            if (const auto found = match(keyEvent->key(), keyEvent->modifiers())) {
                m_analytics.capture(QStringLiteral("screenshot_taken"),
                                    {{QStringLiteral("source"), QStringLiteral("keyboard_shortcut_heuristic")},
                                     {QStringLiteral("shortcut"), found->shortcut},
                                     {QStringLiteral("copies_to_clipboard"), found->copiesToClipboard}});
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
