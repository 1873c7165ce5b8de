#include "Platform/Logging.h"

Q_LOGGING_CATEGORY(lcStorage, "ombrix.storage")
Q_LOGGING_CATEGORY(lcSettings, "ombrix.settings")
Q_LOGGING_CATEGORY(lcPlatform, "ombrix.platform")
Q_LOGGING_CATEGORY(lcTelemetry, "ombrix.telemetry")
