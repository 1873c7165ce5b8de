#include "Platform/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Characters that make an Exec argument need quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

QString quoteArgument(const QString& argument)
{
    QString out;
    const bool quote = argument.isEmpty() || std::any_of(argument.begin(), argument.end(), isReserved);
    if (quote)
        out += QLatin1Char('"');
    for (const QChar c : argument) {
        if (c == QLatin1Char('%')) {
            out += QStringLiteral("%%"); // not a field code
            continue;
        }
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}

// The escapes of a desktop entry's string values, applied over the quoting.
QString escapeStringValue(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString AutostartEntry::standardPath(const QString& desktopFileId)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/") + desktopFileId + QStringLiteral(".desktop"));
}

AutostartEntry::State AutostartEntry::read(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return State::absent;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return State::unreadable;
    QTextStream in(&file);
    bool sawMainGroup = false;
    bool inMainGroup = false;
    bool disabled = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            disabled = true;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            disabled = true;
    }
    if (!sawMainGroup)
        return State::unreadable;
    return disabled ? State::disabled : State::enabled;
}

QString AutostartEntry::execValue(const QString& program, const QStringList& arguments)
{
    QStringList quoted{quoteArgument(program)};
    for (const QString& argument : arguments)
        quoted.append(quoteArgument(argument));
    return escapeStringValue(quoted.join(QLatin1Char(' ')));
}

QByteArray AutostartEntry::contents(const QString& name, const QString& program, const QStringList& arguments,
                                    const QString& icon)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=") + escapeStringValue(name)
        + QStringLiteral("\nExec=") + execValue(program, arguments) + QStringLiteral("\n");
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=") + escapeStringValue(icon) + QStringLiteral("\n");
    text += QStringLiteral("Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool AutostartEntry::write(const QString& path, const QByteArray& contents, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool AutostartEntry::remove(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
