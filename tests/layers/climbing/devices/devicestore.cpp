#include "devices/devicestore.h"
#include "../app/programstartup.h"
