#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// The built companion tool, which the build puts beside the `ombrix` program.
inline QString ombrixAgentBinary()
{
    return QFileInfo(QStringLiteral(OMBRIX_BINARY)).dir().filePath(QStringLiteral("ombrix-agent"));
}
