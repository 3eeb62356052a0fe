// bench_devicelist HOME CASE: times one device-list case on the database a bench_generate
// run left in HOME, and prints the milliseconds and the process's peak memory.
//   open    the default list, first screen painted (the count, which follows the paint, is
//           left undone, as when the program ends right after its first paint)
//   opencount  the same, then the count that follows the paint; prints the first screen's
//           time too
//   search  "podle všeho" for two words over every column, first screen painted
//   csv     CSV export of all devices (default columns) to HOME/out.csv
//   xml     XML export of all devices to HOME/out.xml
//   csvlist CSV export of the default list (default columns) to HOME/out.csv
//   xmllist XML export of the default list to HOME/out.xml
//   sort    the default list, first screen painted, then sorted by the owner's title and
//           painted again; prints the sort's own time too
//   columns print the default columns, comma-separated, for the sqlite3 shell
//   end     the default list scrolled down to its last row, a chunk at a time, painted each time
//   refresh the default list taken straight to its last row (painted there), then refreshed
//           keeping that row current, as a card close does
//   sql     print the default and search statements (words inlined) for the sqlite3 shell
#include "base/quietshell.h"
#include "base/jobprogress.h"
#include "base/apphome.h"
#include "base/appcontext.h"
#include "base/consoleprompter.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/settingsmodel.h"
#include "base/shell.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/sqlquery.h"
#include "devices/devicecolumns.h"
#include "devices/csvexport.h"
#include "devices/devicelistexport.h"
#include "devices/devicestore.h"
#include "devices/devicelistmodel.h"
#include "devices/devicesearch.h"
#include "base/exportfile.h"
#include "devices/filterfile.h"
#include "devices/valuetext.h"
#include "devices/xmlexport.h"
#include "devices/ui/devicegrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

const QString searchWords = QStringLiteral("čerpadlo brno");
const QString allDevices = QStringLiteral("select * from devices order by devicenumber DESC");

QString inlined(const ListStatement &statement)
{
    QString sql = statement.sql;
    // Longest names first, so :w1 does not eat into :w10.
    for (qsizetype i = statement.textParameters.size() - 1; i >= 0; --i) {
        const auto &p = statement.textParameters.at(i);
        QString quoted = p.second;
        quoted.replace(u'\'', QStringLiteral("''"));
        sql.replace(u':' + p.first, u'\'' + quoted + u'\'');
    }
    return sql;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_devicelist HOME open|opencount|search|csv|xml|csvlist|xmllist|sort|end|refresh|sql|columns\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    const QString homeFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString which = QString::fromLocal8Bit(argv[2]);
    AppHome home(homeFolder);

    QElapsedTimer timer;
    timer.start();
    Database db(home.folder());
    // KX_BENCH_CONNECTION names another engine's database (the PostgreSQL cases).
    const QString connection = qEnvironmentVariable("KX_BENCH_CONNECTION");
    if (connection.isEmpty()) {
        db.open(QStringLiteral("Provider=SQLite;Data Source=data"));
        db.dialect().useDatabase(db, QStringLiteral("kx1"));
    } else {
        db.open(connection);
    }
    Lexicon lexicon;
    LanguageEngine languages(home.languageFolder(), lexicon);
    SettingsModel settings;
    SessionState globals;
    QTextStream err(stderr);
    ConsolePrompter prompter(err);
    QuietShell shell;
    AppContext context{home, prompter, shell, lexicon, languages, settings, db, globals};
    const QString defaultStatement = FilterFile::restoreFallbackStatement();

    QStringList fields;
    {
        SqlQuery q(db);
        q.setSql(QStringLiteral("select * from devices where 1=0"));
        q.open();
        for (int i = 0; i < q.fieldCount(); ++i)
            fields << q.fieldName(i);
    }
    const ListStatement search = DeviceSearch::statement(searchWords, fields, db.dialect());

    if (which == QLatin1String("sql")) {
        std::printf("%s\n%s\n", qPrintable(defaultStatement), qPrintable(inlined(search)));
        return 0;
    }
    const auto defaultColumns = [&](const QString &statement) {
        return DeviceListExport::csvColumns(
            GridLayout::visibleFields(DeviceStore::of(db).fieldsOf(statement), std::nullopt, DeviceColumns::catalogue()), lexicon);
    };
    if (which == QLatin1String("columns")) {
        QStringList names;
        for (const CsvExport::Column &c : defaultColumns(allDevices))
            names << c.field;
        std::printf("%s\n", qPrintable(names.join(u',')));
        return 0;
    }
    qint64 rows = 0;
    double stepMs = -1; // milliseconds, to the microsecond
    if (which == QLatin1String("end") || which == QLatin1String("refresh")) {
        DeviceGrid grid(context);
        grid.resize(1280, 800);
        grid.setStatement(defaultStatement);
        grid.show();
        grid.viewport()->grab();
        // As a person drags the scroll bar down: each time it reaches the bottom the view is
        // offered the next chunk, and every screen on the way is painted.
        DeviceListModel &model = grid.listModel();
        // (The refresh case goes straight down and paints only the last screen.)
        const bool paintOnTheWay = which == QLatin1String("end");
        while (model.canFetchMore(QModelIndex())) {
            grid.scrollToBottom();
            QCoreApplication::processEvents();
            if (paintOnTheWay)
                grid.viewport()->grab();
        }
        grid.scrollToBottom();
        const QModelIndex last = model.index(model.rowCount() - 1, 0);
        grid.setCurrentIndex(last);
        grid.viewport()->grab();
        rows = model.rowCount();
        if (which == QLatin1String("refresh")) {
            const qint64 device = grid.currentDeviceNumber();
            QElapsedTimer step;
            step.start();
            grid.refreshKeepingPosition();
            grid.viewport()->grab();
            stepMs = step.nsecsElapsed() / 1e6;
            if (grid.currentDeviceNumber() != device) {
                std::fprintf(stderr, "the refresh lost the current device\n");
                return 1;
            }
        }
    } else if (which == QLatin1String("sort")) {
        DeviceGrid grid(context);
        grid.resize(1280, 800);
        grid.setStatement(defaultStatement);
        grid.show();
        grid.viewport()->grab();
        QElapsedTimer step;
        step.start();
        DeviceListModel &model = grid.listModel();
        grid.setStatement(model.sortedStatement(model.fieldIndex(QStringLiteral("owner"))));
        grid.viewport()->grab();
        stepMs = step.nsecsElapsed() / 1e6;
        rows = model.totalCount();
    } else if (which == QLatin1String("open") || which == QLatin1String("opencount") || which == QLatin1String("search")) {
        DeviceGrid grid(context);
        grid.resize(1280, 800);
        grid.setStatement(which == QLatin1String("search") ? search : ListStatement(defaultStatement));
        grid.show();
        grid.viewport()->grab(); // paints the first screen
        rows = grid.listModel().rowCount();
        if (which != QLatin1String("open")) {
            // The count runs in the step the paint queued.
            stepMs = timer.nsecsElapsed() / 1e6;
            while (grid.listModel().isCountPending())
                QCoreApplication::processEvents();
            rows = grid.listModel().totalCount();
        }
    } else if (which == QLatin1String("walk") || which == QLatin1String("record")) {
        // How much of an export is only reading the values.
        SqlQuery query(db);
        query.setSql(allDevices);
        query.setForwardOnly(true);
        query.open();
        for (bool ok = query.first(); ok; ok = query.next(), ++rows) {
            if (which == QLatin1String("record"))
                query.record();
            else
                for (int i = 0; i < query.fieldCount(); ++i)
                    query.value(i);
        }
    } else if (which.startsWith(QLatin1String("csv")) || which.startsWith(QLatin1String("xml"))) {
        // The one path the grid and the export command take.
        const ValueText text;
        const QString statement = which.endsWith(QLatin1String("list")) ? defaultStatement : allDevices;
        struct Count : JobProgress
        {
            qint64 &rows;
            explicit Count(qint64 &r) : rows(r) {}

        protected:
            void shown(bool) override { rows = qMax<qint64>(rows, done() + 1); } // done() is the row just written
        } count(rows);
        const DeviceListExport::Outcome outcome = which.startsWith(QLatin1String("csv"))
            ? DeviceListExport::writeCsv(db, statement, defaultColumns(statement), text, home.path(QStringLiteral("out.csv")), 0, &count)
            : DeviceListExport::writeXml(db, statement, text, home.path(QStringLiteral("out.xml")), 0, &count);
        if (outcome.result != DeviceListExport::Outcome::Result::Written) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(outcome.error));
            return 1;
        }
    } else {
        std::fprintf(stderr, "unknown case %s\n", argv[2]);
        return 2;
    }
    // Each figure says what it measures: the whole case after start-up, or one step of it.
    std::printf("%s: %lld rows, the case %.1f ms, peak %ld KB", argv[2], rows, timer.nsecsElapsed() / 1e6, peakKb());
    if (stepMs >= 0 && (which == QLatin1String("opencount") || which == QLatin1String("search")))
        std::printf(", the first screen %.1f ms", stepMs);
    else if (stepMs >= 0 && which == QLatin1String("sort"))
        std::printf(", the sort alone %.1f ms", stepMs);
    else if (stepMs >= 0)
        std::printf(", the refresh alone %.1f ms", stepMs);
    std::printf("\n");
    return 0;
}
