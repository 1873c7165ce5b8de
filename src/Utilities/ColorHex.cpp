#include "Utilities/ColorHex.h"

#include "Utilities/TextCounting.h"

namespace {

bool isAlphanumeric(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString trimmedToAlphanumerics(const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = codePoints.size();
    while (first < last && !isAlphanumeric(codePoints[first]))
        ++first;
    while (last > first && !isAlphanumeric(codePoints[last - 1]))
        --last;
    const QList<uint> kept = codePoints.mid(first, last - first);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

int hexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> storableColorHex(const QString& text)
{
    if (text.size() != 7 || text[0] != u'#')
        return std::nullopt;
    for (qsizetype i = 1; i < 7; ++i)
        if (hexDigitValue(text[i]) < 0)
            return std::nullopt;
    return text.toUpper();
}

std::optional<RgbaColor> colorFromHex(const QString& text)
{
    const QString hex = trimmedToAlphanumerics(text);

    // Like a number scanner: an optional "0x" or "0X" may lead the digits.
    QStringView scanned(hex);
    if (scanned.size() > 2 && scanned[0] == u'0' && (scanned[1] == u'x' || scanned[1] == u'X')
        && hexDigitValue(scanned[2]) >= 0)
        scanned = scanned.mid(2);

    quint64 value = 0;
    qsizetype digits = 0;
    for (const QChar c : scanned) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        value = value * 16 + digit;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;

    const auto byte = [value](int shift) { return ((value >> shift) & 0xFF) / 255.0; };
    const auto doubledDigit = [value](int shift) { return ((value >> shift) & 0xF) * 17 / 255.0; };
    switch (graphemeCount(hex)) {
    case 3: return RgbaColor{doubledDigit(8), doubledDigit(4), doubledDigit(0), 1};
    case 6: return RgbaColor{byte(16), byte(8), byte(0), 1};
    case 8: return RgbaColor{byte(16), byte(8), byte(0), byte(24)};
    default: return std::nullopt;
    }
}

QColor toQColor(const RgbaColor& colour)
{
    return QColor::fromRgbF(float(colour.red), float(colour.green), float(colour.blue), float(colour.alpha));
}

QColor hexColor(const QString& text)
{
    const std::optional<RgbaColor> colour = colorFromHex(text);
    return colour ? toQColor(*colour) : QColor(Qt::black);
}

QColor hexColor(const QString& text, double opacity)
{
    QColor colour = hexColor(text);
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

std::optional<QColor> blendedColor(const QColor& colour, double fraction, const QColor& other)
{
    if (!colour.isValid() || !other.isValid())
        return std::nullopt;
    const QColor a = colour.toRgb();
    const QColor b = other.toRgb();
    const auto mix = [fraction](float x, float y) { return float((1 - fraction) * x + fraction * y); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}
