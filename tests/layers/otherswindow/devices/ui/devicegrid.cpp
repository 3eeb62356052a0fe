#include "devices/ui/devicegrid.h"
#include "contacts/ui/contactswindow.h"
