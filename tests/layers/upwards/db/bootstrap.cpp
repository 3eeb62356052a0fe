#include "db/bootstrap.h"
#include "app/programstartup.h"
