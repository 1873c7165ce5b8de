#pragma once

#include "helpers/TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

// The built companion tool, which the build puts beside the `ombrix` program.
inline QString ombrixAgentBinary()
{
    return QFileInfo(TestPaths::binary()).dir().filePath(QStringLiteral("ombrix-agent"));
}
