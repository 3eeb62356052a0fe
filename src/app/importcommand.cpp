/*
 * Runs a CSV import from the command line. parse turns the words into Options and checks each
 * --map against the target's fields. Then the file is loaded, its quoting is settled and the
 * mapping is checked against the width of the first record, all before the database is opened, so
 * a wrong file never touches it. With --strict the store is asked for unreadable values first.
 * Duplicates are counted and printed before the import itself, whose notes and first failure are
 * then printed. Usage problems end with 2, read and store failures with 1.
 */
#include "app/importcommand.h"

#include "app/headlesssession.h"
#include "base/apphome.h"
#include "base/messagenumbers.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "import/csvtext.h"
#include "import/importmessages.h"
#include "import/importstore.h"
#include "import/importtarget.h"

#include <QDateTime>
#include <QFileInfo>

namespace {
// The parsed command line; a default stands wherever an option was not given.
struct Options
{
    ImportTarget target = ImportTarget::Devices;
    QString file;
    QString separator = QStringLiteral(";");
    // 1-based line the import starts at, handed to the store unchanged.
    int fromLine = 1;
    int quoted = -1; // -1: as the file suggests
    QString codePage; // of a file that is not UTF-8; empty: the setting, else the system's
    bool strict = false; // a value that cannot be read stops the import before anything goes in
    // Lower-cased field name with the 0-based file column it is read from, in the order given.
    QList<QPair<QString, int>> mapping;
};

// Fills `o` and returns the first problem as text, empty when the line is valid; the first two
// words are always taken as the target and the file.
QString parse(const QStringList &arguments, Options &o)
{
    if (arguments.size() < 2)
        return QStringLiteral("Give the target (devices or contacts) and the file.");
    const auto target = ImportTargets::fromCommandWord(arguments.at(0));
    if (!target)
        return QStringLiteral("Unknown import target: %1 (devices or contacts)").arg(arguments.at(0));
    o.target = *target;
    o.file = arguments.at(1);
    for (int i = 2; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--separator")) {
            if (i + 1 >= arguments.size())
                return QStringLiteral("The option --separator needs a value.");
            o.separator = arguments.at(++i);
        } else if (a == QLatin1String("--from-line")) {
            bool ok = false;
            o.fromLine = i + 1 < arguments.size() ? arguments.at(++i).trimmed().toInt(&ok) : 0;
            if (!ok || o.fromLine < 1)
                return QStringLiteral("--from-line needs a whole number from 1.");
        } else if (a == QLatin1String("--quoted")) {
            o.quoted = 1;
        } else if (a == QLatin1String("--plain")) {
            o.quoted = 0;
        } else if (a == QLatin1String("--code-page")) {
            if (i + 1 >= arguments.size())
                return QStringLiteral("The option --code-page needs a value.");
            o.codePage = arguments.at(++i);
        } else if (a == QLatin1String("--strict")) {
            o.strict = true;
        } else if (a == QLatin1String("--map")) {
            // Takes pairs until the next word that starts with "--", so one --map may carry
            // several pairs and --map may also be repeated.
            while (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--"))) {
                const QString pair = arguments.at(++i);
                const qsizetype eq = pair.indexOf(u'=');
                bool ok = false;
                // eq > 0 requires a field name before '='. "=3" and a word without '=' leave ok
                // false; "name=2" gives field "name" and column 2.
                const int column = eq > 0 ? pair.mid(eq + 1).toInt(&ok) : -1;
                const QString field = pair.left(eq).trimmed().toLower();
                if (!ok || column < 0)
                    return QStringLiteral("--map takes FIELD=COLUMN with COLUMN a number from 0: %1").arg(pair);
                // pico is refused here even when kindOf knows it as a field of the target.
                if (!ImportTargets::kindOf(o.target, field) || field == QLatin1String("pico"))
                    return QStringLiteral("%1 is no field an import into %2 can fill.")
                        .arg(field, ImportTargets::table(o.target));
                // Each new pair is compared with the earlier ones; "--map name=1 name=3" is
                // refused, naming columns 1 and 3.
                for (const auto &[earlier, earlierColumn] : std::as_const(o.mapping))
                    if (earlier == field)
                        return QStringLiteral("--map names %1 twice (columns %2 and %3).")
                            .arg(field)
                            .arg(earlierColumn)
                            .arg(column);
                o.mapping.append({field, column});
            }
        } else {
            return QStringLiteral("Unknown import option: %1").arg(a);
        }
    }
    if (o.mapping.isEmpty())
        return QStringLiteral("Give at least one --map FIELD=COLUMN.");
    return QString();
}
} // namespace

int runImportCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    Options options;
    const QString problem = parse(arguments, options);
    if (!problem.isEmpty()) {
        err << problem << Qt::endl;
        return 2;
    }
    HeadlessSession session(home, err);
    const Lexicon &lexicon = session.lexicon;

    CsvText csv;
    CsvText::ReadError readError;
    QString systemError;
    // --code-page takes precedence over the importcodepage setting.
    const QString codePage = options.codePage.isEmpty()
        ? session.settings.textValue(QStringLiteral("setup"), QStringLiteral("importcodepage"))
        : options.codePage;
    if (!csv.load(options.file, &readError, &systemError, codePage)) {
        // A system error text takes precedence; without one, the read error is described in the
        // lexicon's words.
        const QString text = systemError.isEmpty() ? ImportMessages::invalidUtf8(lexicon, readError) : systemError;
        err << lexicon(Message::ErrorCaption) << ": " << text << ' ' << lexicon(ImportMessages::WrongEncoding) << Qt::endl;
        return 1;
    }
    csv.setSeparator(options.separator);
    // -1 lets the file's own data decide; --plain and --quoted force 0 or 1.
    csv.setQuotedFields(options.quoted < 0 ? csv.suggestsQuotedFields() : options.quoted == 1);
    // A quote problem counts only when quoted fields are on; its line is reported and nothing is
    // imported.
    if (csv.quotedFields() && csv.quoteProblemLine() > 0) {
        err << lexicon(Message::ErrorCaption) << ": "
            << ImportMessages::text(lexicon, ImportMessages::QuoteProblem, csv.quoteProblemLine()) << Qt::endl;
        return 1;
    }
    // The width comes from the first record whatever --from-line says; an empty file gives 0, so
    // every mapping then fails below.
    const int columns = csv.recordCount() > 0 ? int(csv.fields(0).size()) : 0;

    ImportStore::Request request;
    request.target = options.target;
    request.fromLine = options.fromLine;
    request.fileName = options.file;
    // Taken once here and passed in the request.
    request.now = DayScale::wallClock(QDateTime::currentDateTime());
    for (const auto &[field, column] : options.mapping) {
        // A first line with 4 fields accepts columns 0 to 3; column 4 ends with 2 before the
        // database is opened.
        if (column >= columns) {
            err << QStringLiteral("The file's first line has no column %1 (it has %2).").arg(column).arg(columns)
                << Qt::endl;
            return 2;
        }
        request.mapping.insert(field, column);
    }

    try {
        // Opened without the identity check; the reason for a failure is already on err.
        if (!session.openDatabase(false))
            return 1;
        ImportStore &store = ImportStore::of(session.db);
        if (options.strict) {
            // Asked before anything is written, so a refusal leaves the database as it was; the
            // notes go to out with no blank-line count.
            const ImportStore::Unreadable unreadable = store.unreadableValues(csv, request);
            if (unreadable.any()) {
                for (const QString &line : ImportMessages::notes(lexicon, 0, unreadable))
                    out << line << Qt::endl;
                err << lexicon(Message::ErrorCaption) << ": " << lexicon(ImportMessages::StrictRefused) << Qt::endl;
                return 1;
            }
        }
        // Counted before the import and only printed; the exit code does not depend on it.
        if (const int duplicates = store.countDuplicates(csv, request))
            out << ImportMessages::text(lexicon, ImportMessages::LikeExistingRows, duplicates) << Qt::endl;
        const ImportStore::Outcome outcome = store.import(csv, request);
        for (const QString &line : ImportMessages::notes(lexicon, csv.blankLineCount(), outcome.unreadable))
            out << line << Qt::endl;
        // On failure out gets how many lines went in and the failed line. err gets the lexicon's
        // wording for text that cannot be stored, otherwise the error's kind and its text.
        if (outcome.failed()) {
            out << ImportMessages::text(lexicon, ImportMessages::StoppedAtLine, outcome.inserted, outcome.failedLine)
                << Qt::endl;
            if (outcome.errorKind == UnstorableText::kindName())
                err << lexicon(Message::ErrorCaption) << ": " << ImportMessages::failure(lexicon, outcome) << Qt::endl;
            else
                err << lexicon(Message::ErrorCaption) << ": " << outcome.errorKind << ": " << outcome.errorText << Qt::endl;
            return 1;
        }
        out << ImportMessages::text(lexicon, ImportMessages::LinesImported, outcome.inserted) << Qt::endl;
        return 0;
    } catch (const DbError &e) {
        err << lexicon(Message::ErrorCaption) << ": " << e.kind() << ": " << e.message() << Qt::endl;
        return 1;
    }
}
