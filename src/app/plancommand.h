#pragma once

#include <QStringList>
#include <QTextStream>

class AppHome;

// The headless commands of service plans, meters and recorded services:
//   kx plan add DEVICE --name NAME [--every N(d|w|m|y)] [--meter METER --every-units N]
//          [--lead-days N] [--lead-units N] [--last-done YYYY-MM-DD] [--last-reading V] [--check ITEM...]
//          [--from-due-date] [--keep-due-on-fail]
//   kx plan add DEVICE --template NAME [--name NAME] [the options above, over the template's]
//   kx plan list [DEVICE]
//   kx meter add DEVICE METER VALUE [--date YYYY-MM-DD] [--unit U] [--replaced]
//   kx meter import FILE --map device=COLUMN meter=COLUMN value=COLUMN [date=COLUMN] [unit=COLUMN]
//          [replaced=COLUMN] [--separator S] [--from-line N]
//   kx service record DEVICE --plan NAME [--plan NAME...] [--date D] [--reading V]
//          [--technician T] [--note T]
// Each change runs in one transaction that also moves the device's next date, as the window
// does. Returns 0 when done, 1 when the database refuses or a device, plan or meter does not
// exist or a reading goes backwards (nothing is changed then), 2 on a wrong command line.
int runPlanCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err);
int runMeterCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err);
int runServiceCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err);
