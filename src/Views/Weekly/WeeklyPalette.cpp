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
    WeeklyPalette p;
    const QColor lightCardFill = hex("FFFFFF", 0.46);
    p.title = hex("FF9A64");
    p.text = isDark ? hex("FFFFFF") : hex("333333");
    p.secondaryText = isDark ? hex("DDDDDD") : hex("777777");
    p.swatchNeutral = isDark ? hex("6E6E6E") : hex("CFC7C1");
    p.cardFill = isDark ? hex("7F7A94", 0.1) : lightCardFill;
    p.cardBorder = isDark ? hex("4E4E4E") : hex("EBE6E3");
    p.footerSectionFill = isDark ? hex("7F7A94", 0.1) : hex("FAF7F5");
    p.cardFillStrong = isDark ? hex("FFFFFF", 0.14) : lightCardFill;
    p.contextCardFill = isDark ? hex("7F7A94", 0.1) : lightCardFill;
    p.cardInnerStroke = isDark ? hex("FFFFFF", 0.12) : hex("FFFFFF");
    p.solid = isDark ? hex("272A3C") : hex("FFFFFF");
    p.footer = isDark ? hex("ABA8B9", 0.2) : hex("FAF7F5");
    p.accent = isDark ? hex("F77952") : hex("DF8351");
    p.mutedText = isDark ? hex("B4B4B4") : hex("A5A5A5");
    p.rowFill = isDark ? hex("FFFFFF", 0.08) : hex("F2F2F2");
    p.rowBorder = isDark ? hex("4E4E4E") : hex("E5E4E3");
    p.divider = isDark ? hex("4E4E4E") : hex("E5DFD9");
    p.axis = isDark ? hex("DDDDDD") : hex("5A534C", 0.9);
    p.emptyCell = isDark ? hex("FFFFFF", 0.08) : hex("989898", 0.1);
    p.softAccentFill = isDark ? hex("F77952", 0.18) : hex("FFF5EA");
    p.softAccentBorder = isDark ? hex("F77952", 0.4) : hex("F7E4CE");
    p.highlightChipFill = isDark ? hex("F77952", 0.18) : hex("FFECE0");
    p.tooltipFill = isDark ? hex("272A3C", 0.96) : hex("FFFFFF", 0.96);
    p.shadow = isDark ? hex("000000", 0.25) : hex("000000", 0.05);
    p.canvas = Qt::transparent;
    return p;
}

QVariantMap WeeklyPalette::colours(bool isDark)
{
    const WeeklyPalette p = forAppearance(isDark);
    return {{QStringLiteral("title"), p.title},
            {QStringLiteral("text"), p.text},
            {QStringLiteral("secondaryText"), p.secondaryText},
            {QStringLiteral("swatchNeutral"), p.swatchNeutral},
            {QStringLiteral("cardFill"), p.cardFill},
            {QStringLiteral("cardBorder"), p.cardBorder},
            {QStringLiteral("footerSectionFill"), p.footerSectionFill},
            {QStringLiteral("cardFillStrong"), p.cardFillStrong},
            {QStringLiteral("contextCardFill"), p.contextCardFill},
            {QStringLiteral("cardInnerStroke"), p.cardInnerStroke},
            {QStringLiteral("solid"), p.solid},
            {QStringLiteral("footer"), p.footer},
            {QStringLiteral("accent"), p.accent},
            {QStringLiteral("mutedText"), p.mutedText},
            {QStringLiteral("rowFill"), p.rowFill},
            {QStringLiteral("rowBorder"), p.rowBorder},
            {QStringLiteral("divider"), p.divider},
            {QStringLiteral("axis"), p.axis},
            {QStringLiteral("emptyCell"), p.emptyCell},
            {QStringLiteral("softAccentFill"), p.softAccentFill},
            {QStringLiteral("softAccentBorder"), p.softAccentBorder},
            {QStringLiteral("highlightChipFill"), p.highlightChipFill},
            {QStringLiteral("tooltipFill"), p.tooltipFill},
            {QStringLiteral("shadow"), p.shadow},
            {QStringLiteral("canvas"), p.canvas}};
}
