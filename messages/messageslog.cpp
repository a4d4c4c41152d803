#include "messageslog.h"

Q_LOGGING_CATEGORY(lcMessages, "tesvar.messages")
