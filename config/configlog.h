#pragma once

#include <QLoggingCategory>

// tesvar.config: the configuration reader, the host tag and its probe
Q_DECLARE_LOGGING_CATEGORY(lcConfig)
