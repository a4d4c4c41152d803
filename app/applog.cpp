/*
 * Defines the logging category lcApp, named tesvar.app, for start-up messages.
 */
#include "applog.h"

Q_LOGGING_CATEGORY(lcApp, "tesvar.app")
