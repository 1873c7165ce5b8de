#include "System/AppBuild.h"

#include <QByteArray>

QString AppBuild::overridable(const char* variable, const char* built)
{
    const QByteArray overridden = qgetenv(variable);
    return QString::fromUtf8(overridden.isEmpty() ? QByteArray(built) : overridden);
}
