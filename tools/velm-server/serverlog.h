#pragma once

#include <QLoggingCategory>

// velm.server: the stand-in server
Q_DECLARE_LOGGING_CATEGORY(lcServer)
