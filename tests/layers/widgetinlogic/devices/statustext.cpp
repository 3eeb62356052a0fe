#include "devices/statustext.h"

#include <QtWidgets/QMessageBox>
