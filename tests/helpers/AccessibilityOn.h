#pragma once

// Accessibility on in this process while the object lives, as a screen
// reader on the desktop's bus turns it on in the program. Only while it is on
// do Qt Quick's controls hand their own state (checked, checkable, pressed,
// their role) to their accessible nodes, replacing what QML set there as
// each control completes: a view test that reads those states makes one
// before it loads the view, as the program has accessibility on before its
// window is made.
class AccessibilityOn {
public:
    AccessibilityOn();
    ~AccessibilityOn();
    AccessibilityOn(const AccessibilityOn&) = delete;
    AccessibilityOn& operator=(const AccessibilityOn&) = delete;
};
