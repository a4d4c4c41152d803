#include "clientlog.h"

Q_LOGGING_CATEGORY(lcClient, "tesvar.client")
