// bench_report HOME CASE: times one report case on the database a bench_generate run left in
// HOME, with the inventory template the program ships, and prints the milliseconds, the processor
// time the case took (user + system), the pages and the process's peak memory.
//   csv    the floor: CSV export of the same rows (default columns) to HOME/out.csv
//   model  the page model built (what the preview needs before it shows the first page)
//   pdf    the page model built and written as HOME/out.pdf
#include "base/apphome.h"
#include "base/lexicon.h"
#include "db/database.h"
#include "db/dialect.h"
#include "devices/devicecolumns.h"
#include "devices/devicelistexport.h"
#include "devices/devicestore.h"
#include "devices/liststatement.h"
#include "devices/valuetext.h"
#include "base/gridlayout.h"
#include "reports/reportbuilder.h"
#include "reports/templatexml.h"
#include "reports/ui/pageexport.h"
#include "reports/ui/qttextmeasurer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sys/resource.h>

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

// Processor time of the process so far (user + system), ms: on a shared machine the wall
// clock mostly measures the neighbours.
long long cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval &t) { return (long long)t.tv_sec * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_report HOME csv|model|pdf\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    const AppHome home(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    const QString which = QString::fromLocal8Bit(argv[2]);
    const QString statement = QStringLiteral("select * from devices order by devicenumber");

    QElapsedTimer timer;
    timer.start();
    const long long cpuAtStart = cpuMs();
    Database db(home.folder());
    db.open(QStringLiteral("Provider=SQLite;Data Source=data"));
    db.dialect().useDatabase(db, QStringLiteral("kx1"));
    Lexicon lexicon;
    int pages = 0;

    if (which == QLatin1String("csv")) {
        const auto columns = DeviceListExport::csvColumns(
            GridLayout::visibleFields(DeviceStore::of(db).fieldsOf(statement), std::nullopt, DeviceColumns::catalogue()), lexicon);
        DeviceListExport::writeCsv(db, ListStatement(statement), columns, ValueText(), home.path(QStringLiteral("out.csv")));
    } else if (which == QLatin1String("model") || which == QLatin1String("pdf")) {
        ReportTemplate report;
        QString error;
        if (!TemplateXml::load(home.reportsFolder() + QStringLiteral("cs/reviews/inventory.fr3"), &report, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        ReportData data;
        data.setDeviceList(statement);
        data.setVariables(QStringLiteral("Servis O'Neil"), QString(), QStringLiteral("Dílna"));
        QtTextMeasurer measurer;
        ReportBuilder builder(report, data, &db, measurer, lexicon);
        const std::optional<PageModel> model = builder.build();
        if (!model)
            return 1;
        pages = int(model->pages.size());
        if (which == QLatin1String("pdf") && !PageExport::writePdf(*model, home.path(QStringLiteral("out.pdf")), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    } else {
        std::fprintf(stderr, "unknown case %s\n", argv[2]);
        return 2;
    }
    std::printf("%s: %lld ms, cpu %lld ms, %d pages, peak %ld kB\n", argv[2], timer.elapsed(), cpuMs() - cpuAtStart, pages,
                peakKb());
    return 0;
}
