#include "helpers/FocusListener.h"

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QJsonArray>
#include <QJsonDocument>

FocusListener::FocusListener(const AppSandbox& sandbox, int timeoutMs)
    : m_process(sandbox.listenToFocusEvents(timeoutMs))
{
}

FocusListener::~FocusListener()
{
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

QList<QJsonObject> FocusListener::heard()
{
    if (!m_process)
        return m_heard;
    m_pending += m_process->readAll();
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        const QJsonDocument event = QJsonDocument::fromJson(line);
        if (event.isObject())
            m_heard.append(event.object());
    }
    return m_heard;
}

qsizetype FocusListener::waitForAlertEntry(int count, int timeoutMs)
{
    const QList<qsizetype> entries = BoundedWait::lastReading(
        [this] { return alertEntries(heard()); }, [count](const QList<qsizetype>& done) { return done.size() >= count; },
        timeoutMs);
    return entries.size() >= count ? entries.at(count - 1) : -1;
}

qsizetype FocusListener::waitForEntry(const QString& role, const QString& name, int count, int timeoutMs)
{
    const QList<qsizetype> found = BoundedWait::lastReading(
        [&] { return entries(heard(), role, name); }, [count](const QList<qsizetype>& done) { return done.size() >= count; },
        timeoutMs);
    return found.size() >= count ? found.at(count - 1) : -1;
}

QString FocusListener::describe()
{
    QStringList lines;
    for (const QJsonObject& event : heard()) {
        QStringList above;
        for (const QJsonValue& node : event.value(QLatin1String("ancestors")).toArray())
            above.append(FocusListener::node(node.toObject()));
        lines.append(node(event) + QStringLiteral(" < ") + above.join(QStringLiteral(" < ")));
    }
    return lines.join(u'\n');
}

QString FocusListener::node(const QJsonObject& event)
{
    return event.value(QLatin1String("role")).toString() + u'\t' + event.value(QLatin1String("name")).toString();
}

QJsonObject FocusListener::alertAround(const QJsonObject& event)
{
    return around(event, QStringLiteral("alert"));
}

QJsonObject FocusListener::around(const QJsonObject& event, const QString& role)
{
    for (const QJsonValue& above : event.value(QLatin1String("ancestors")).toArray()) {
        if (above.toObject().value(QLatin1String("role")).toString() == role)
            return above.toObject();
    }
    return {};
}

namespace {

bool liesIn(const QJsonObject& event, const QString& role, const QString& name)
{
    const QJsonObject node = FocusListener::around(event, role);
    return !node.isEmpty() && node.value(QLatin1String("name")).toString() == name;
}

} // namespace

QList<qsizetype> FocusListener::entries(const QList<QJsonObject>& heard, const QString& role, const QString& name)
{
    QList<qsizetype> found;
    for (qsizetype i = 0; i < heard.size(); ++i) {
        if (liesIn(heard.at(i), role, name) && (i == 0 || !liesIn(heard.at(i - 1), role, name)))
            found.append(i);
    }
    return found;
}

bool FocusListener::stayedIn(const QList<QJsonObject>& heard, qsizetype from, const QString& role, const QString& name)
{
    for (qsizetype i = from; i < heard.size() - 1; ++i) {
        if (!liesIn(heard.at(i), role, name))
            return false;
    }
    return from >= 0 && from < heard.size();
}

QList<qsizetype> FocusListener::alertEntries(const QList<QJsonObject>& heard)
{
    QList<qsizetype> entries;
    for (qsizetype i = 0; i < heard.size(); ++i) {
        if (!alertAround(heard.at(i)).isEmpty() && (i == 0 || alertAround(heard.at(i - 1)).isEmpty()))
            entries.append(i);
    }
    return entries;
}

bool FocusListener::stayedOn(const QList<QJsonObject>& heard, qsizetype from, const QString& node)
{
    for (qsizetype i = from; i < heard.size() - 1; ++i) {
        if (FocusListener::node(heard.at(i)) != node || alertAround(heard.at(i)).isEmpty())
            return false;
    }
    return from >= 0 && from < heard.size();
}
