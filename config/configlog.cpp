#include "configlog.h"

Q_LOGGING_CATEGORY(lcConfig, "tesvar.config")
