#include "helpers/AccessibilityOn.h"

#include <QAccessible>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// The platform's accessibility, whose state QAccessible::isActive() reports
// (every platform has one; the offscreen platform's is Qt's plain one).
QPlatformAccessibility* platformAccessibility()
{
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

} // namespace

AccessibilityOn::AccessibilityOn()
{
    if (QPlatformAccessibility* accessibility = platformAccessibility())
        accessibility->setActive(true);
}

AccessibilityOn::~AccessibilityOn()
{
    if (QPlatformAccessibility* accessibility = platformAccessibility())
        accessibility->setActive(false);
}
