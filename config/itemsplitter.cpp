#include "itemsplitter.h"
