#include "App/DesktopDialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace DesktopDialogs {

QString saveFile(const QString& title, const QString& proposedPath, const QString& filter)
{
    return QFileDialog::getSaveFileName(nullptr, title, proposedPath, filter);
}

void beep()
{
    QApplication::beep();
}

} // namespace DesktopDialogs
