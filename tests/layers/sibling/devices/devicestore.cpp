#include "devices/devicestore.h"
#include "contacts/contactstore.h"
