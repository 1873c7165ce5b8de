#include "Views/Weekly/WeeklyGraphicExporter.h"

#include <QCoreApplication>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcWeeklyExport, "ombrix.weekly.export")

WeeklyGraphicExporter::WeeklyGraphicExporter(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

bool WeeklyGraphicExporter::save(const QImage& picture, const QString& fileName)
{
    auto beep = [this] {
        if (m_services.beep)
            m_services.beep();
    };
    if (picture.isNull()) {
        pictureFailed();
        return false;
    }
    const QString path = m_services.chooseFile ? m_services.chooseFile(fileName) : QString();
    if (path.isEmpty())
        return false; // cancelled: nothing written, no sound
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcWeeklyExport) << "[WeeklyExport] Cannot write" << path << file.errorString();
        beep();
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(picture)) {
        qCWarning(lcWeeklyExport) << "[WeeklyExport] The PNG could not be written:" << writer.errorString();
        file.cancelWriting();
        beep();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcWeeklyExport) << "[WeeklyExport] The PNG could not be finished:" << file.errorString();
        beep();
        return false;
    }
    emit saved(path);
    return true;
}

QVariant WeeklyGraphicExporter::drawPicture(QObject* window) const
{
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    const QImage picture = quickWindow ? quickWindow->grabWindow() : QImage();
    return picture.isNull() ? QVariant() : QVariant(picture);
}

void WeeklyGraphicExporter::pictureFailed()
{
    qCWarning(lcWeeklyExport) << "[WeeklyExport] The card could not be drawn";
    if (m_services.beep)
        m_services.beep();
}

QPointF WeeklyGraphicExporter::watermarkPosition(const QString& corner, const QSizeF& picture, const QSizeF& mark) const
{
    constexpr double kInset = 14;
    const bool top = corner.startsWith(QLatin1String("top"));
    const bool leading = corner.endsWith(QLatin1String("Leading"));
    return QPointF(leading ? kInset : picture.width() - kInset - mark.width(),
                   top ? kInset : picture.height() - kInset - mark.height());
}

QString WeeklyGraphicExporter::helpText(const QString& title) const
{
    return QCoreApplication::translate("Weekly", "Download %1 as a full-resolution PNG").arg(title);
}
