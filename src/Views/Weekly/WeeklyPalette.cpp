#include "Views/Weekly/WeeklyPalette.h"

namespace {

QColor hex(const char* text, double opacity = 1)
{
    QColor color(QString::fromLatin1("#") + QLatin1String(text));
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

WeeklyPalette WeeklyPalette::forAppearance(bool isDark)
{
    if (isDark)
        return {hex("FF9A64"), hex("FFFFFF"), hex("DDDDDD"), hex("6E6E6E"), hex("7F7A94", 0.1), hex("4E4E4E")};
    return {hex("FF9A64"), hex("333333"), hex("777777"), hex("CFC7C1"), hex("FFFFFF", 0.46), hex("EBE6E3")};
}
