// bench_search HOME [--runs N] [--scan-keys N]: the search box at the size of a bench_generate
// database, keystroke by keystroke, with the search index and with the full scan.
//   1. builds the index when it is missing or stale (the upgrade's step) and prints its time;
//   2. types each text of a small set letter by letter, as a person does; for every keystroke
//      the list's statement is set (its first screen read) and then counted, as the grid does
//      after its paint; with the index and, for the first N keystrokes of each text, without;
//   3. prints, per way, the median and the spread (min, 90th percentile, max) of the first
//      screen and of the first screen with the count, and checks both ways list the same count.
// KX_BENCH_CONNECTION names another engine's database (PostgreSQL).
#include "base/lexicon.h"
#include "db/database.h"
#include "db/dialect.h"
#include "devices/devicelistmodel.h"
#include "devices/devicesearch.h"
#include "devices/devicesearchindex.h"
#include "devices/devicestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {
struct Figures
{
    QList<double> screen;
    QList<double> counted;
};

double quantile(QList<double> values, double q)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, qsizetype(q * double(values.size() - 1) + 0.5)));
}

void print(const char *what, const QList<double> &ms)
{
    std::printf("  %-28s median %8.1f ms  (min %.1f, p90 %.1f, max %.1f; %lld keystrokes)\n", what,
                quantile(ms, 0.5), quantile(ms, 0), quantile(ms, 0.9), quantile(ms, 1), qlonglong(ms.size()));
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_search HOME [--runs N] [--scan-keys N]\n");
        return 2;
    }
    int runs = 1;
    int scanKeys = 6;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = QString::fromLocal8Bit(argv[i + 1]).toInt();
        else if (qstrcmp(argv[i], "--scan-keys") == 0)
            scanKeys = QString::fromLocal8Bit(argv[i + 1]).toInt();
    }
    const QString home = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    Database db(home);
    const QString connection = qEnvironmentVariable("KX_BENCH_CONNECTION");
    if (connection.isEmpty()) {
        db.open(QStringLiteral("Provider=SQLite;Data Source=data"));
        db.dialect().useDatabase(db, QStringLiteral("kx1"));
    } else {
        db.open(connection);
    }
    db.dialect().applyDateSettings(db);

    QElapsedTimer timer;
    timer.start();
    QString why;
    const DeviceSearchIndex::Outcome outcome = DeviceSearchIndex::of(db).ensure({}, &why);
    std::printf("%s: index %s in %lld ms%s\n", qPrintable(db.dialect().name()),
                outcome == DeviceSearchIndex::Outcome::Built ? "built" : "already there", timer.elapsed(),
                why.isEmpty() ? "" : qPrintable(u' ' + why));
    const SearchIndex *index = DeviceSearchIndex::of(db).usable();
    if (!index) {
        std::fprintf(stderr, "no search index\n");
        return 1;
    }

    // What people look for: a serial number, an inventory number, a name and a place, an owner.
    const QStringList texts{QStringLiteral("SN4711"), QStringLiteral("INV-0012345"), QStringLiteral("kompresor zlín"),
                            QStringLiteral("Pekárna Šťastný")};
    const QStringList fields = DeviceStore::of(db).fieldNames();
    Lexicon lexicon;
    DeviceListModel model(db, lexicon);
    Figures indexed;
    Figures scanned;
    qint64 mismatches = 0;
    const auto type = [&](const ListStatement &statement, Figures &figures) {
        QElapsedTimer step;
        step.start();
        model.setStatement(statement);
        figures.screen << double(step.nsecsElapsed()) / 1e6;
        const int count = model.totalCount();
        figures.counted << double(step.nsecsElapsed()) / 1e6;
        return count;
    };
    for (int run = 0; run < runs; ++run) {
        for (const QString &text : texts) {
            for (int length = 1; length <= text.size(); ++length) {
                const QString typed = text.left(length);
                const int withIndex =
                    type(DeviceSearch::indexedStatement(typed, fields, db.dialect(), index), indexed);
                if (length <= scanKeys || length == text.size()) {
                    const int withScan = type(DeviceSearch::statement(typed, fields, db.dialect()), scanned);
                    if (withScan != withIndex) {
                        ++mismatches;
                        std::fprintf(stderr, "\"%s\": %d rows with the index, %d without\n", qPrintable(typed),
                                     withIndex, withScan);
                    }
                }
            }
        }
    }
    std::printf("per keystroke, %d run(s) of %lld texts:\n", runs, qlonglong(texts.size()));
    print("index, first screen", indexed.screen);
    print("index, first screen + count", indexed.counted);
    print("scan, first screen", scanned.screen);
    print("scan, first screen + count", scanned.counted);
    return mismatches == 0 ? 0 : 1;
}
