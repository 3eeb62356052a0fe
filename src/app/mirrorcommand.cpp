/*
 * Checks the command line strictly, then opens the database without the identity check and removes
 * the named archive through ArchiveStore. An archive that is not stored is reported on out and
 * still ends with 0.
 */
#include "app/mirrorcommand.h"

#include "app/headlesssession.h"
#include "base/messagenumbers.h"
#include "db/dberror.h"
#include "reports/archivestore.h"

int runMirrorCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (arguments.size() != 2 || arguments.at(0) != QLatin1String("--drop")
        || (arguments.at(1) != QLatin1String("setup") && arguments.at(1) != QLatin1String("reports"))) {
        err << "Usage: kx mirror --drop setup|reports" << Qt::endl;
        return 2;
    }
    // The folder word plus ".zip", as "setup.zip" or "reports.zip".
    const QString archive = arguments.at(1) + QStringLiteral(".zip");
    HeadlessSession session(home, err);
    try {
        if (!session.openDatabase(false))
            return 1;
        if (ArchiveStore(session.db).remove(archive))
            out << "Removed " << archive << " from the database" << Qt::endl;
        else
            out << "No " << archive << " is stored in the database" << Qt::endl;
        return 0;
    } catch (const DbError &error) {
        err << session.lexicon(Message::ErrorCaption) << ": " << error.kind() << ": " << error.message() << Qt::endl;
        return 1;
    }
}
