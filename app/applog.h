#pragma once

#include <QLoggingCategory>

// tesvar.app: start-up
Q_DECLARE_LOGGING_CATEGORY(lcApp)
