/*
 * Carries out the plan, meter and service commands. Each run* function hands its subcommands to
 * dispatch, which catches a UsageError from any of them and ends with 2. A subcommand parses its
 * words first, throwing UsageError at the first bad one, and only then calls withStore. withStore
 * opens the database and turns a PlanRefusal or DbError into a message that ends with 1. The
 * commands that add a plan, a reading or a service end by printing the device's due summary, and
 * every date option defaults to today.
 */
#include "app/plancommand.h"

#include "app/headlesssession.h"
#include "base/messagenumbers.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "import/csvtext.h"
#include "import/importmessages.h"
#include "plans/planstore.h"

#include <QDateTime>
#include <QHash>
#include <cmath>
#include <functional>

using namespace PlanSchedule;

namespace {
// A wrong command line: its text goes to the error stream and the command ends with 2.
struct UsageError
{
    QString text;
};

// Today's date on DayScale's wall clock, used for every date default and for the due summaries.
QDate today()
{
    return DayScale::wallClock(QDateTime::currentDateTime()).date();
}

QDate dateArgument(const QString &option, const QString &value)
{
    // Only ISO dates pass after trimming; any other form or an impossible date is a usage error
    // naming the option.
    const QDate d = QDate::fromString(value.trimmed(), Qt::ISODate);
    if (!d.isValid())
        throw UsageError{QStringLiteral("%1 needs a date as YYYY-MM-DD: %2").arg(option, value)};
    return d;
}

// Reads a number the way numberFromText does; empty when the text is not one.
std::optional<double> number(const QString &text)
{
    return numberFromText(text);
}

double numberArgument(const QString &option, const QString &value)
{
    const std::optional<double> v = number(value);
    if (!v)
        throw UsageError{QStringLiteral("%1 needs a number: %2").arg(option, value)};
    return *v;
}

// Trims before parsing, so " 42" is device 42; anything that is not a whole number is a usage
// error.
qint64 deviceArgument(const QString &value)
{
    bool ok = false;
    const qint64 device = value.trimmed().toLongLong(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("DEVICE is the device's number: %1").arg(value)};
    return device;
}

// Walks the words after the fixed ones: each option with a value is handed over with it,
// a flag without.
void options(const QStringList &arguments, qsizetype from, const QStringList &flags,
             const std::function<void(const QString &, const QString &)> &take)
{
    // With flags {--replaced}, "--unit kWh --replaced" calls take("--unit", "kWh") and then
    // take("--replaced", "").
    for (qsizetype i = from; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (!a.startsWith(QLatin1String("--")))
            throw UsageError{QStringLiteral("Unexpected word: %1").arg(a)};
        if (flags.contains(a)) {
            take(a, QString());
            continue;
        }
        // The next word is taken as the value even when it starts with "--".
        if (i + 1 >= arguments.size())
            throw UsageError{QStringLiteral("The option %1 needs a value.").arg(a)};
        take(a, arguments.at(++i));
    }
}

QString dateText(const QDate &d)
{
    // "-" marks an empty cell in the tab-separated output.
    return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("-");
}

QString numberText(std::optional<double> v)
{
    // Up to 12 significant digits; 1500.5 prints as 1500.5.
    return v ? QString::number(*v, 'g', 12) : QStringLiteral("-");
}

// Opens the database and runs `work`, turning refusals and engine errors into messages.
int withStore(const AppHome &home, QTextStream &err, const std::function<int(PlanStore &, HeadlessSession &)> &work)
{
    // The session, with its language and database, lives only for this one call.
    HeadlessSession session(home, err);
    try {
        if (!session.openDatabase(false))
            return 1;
        // work runs inside the try, so refusals thrown by the store and by the work itself are
        // reported the same way.
        return work(PlanStore::of(session.db), session);
    } catch (const PlanRefusal &refusal) {
        err << session.lexicon(Message::ErrorCaption) << ": " << refusal.text(session.lexicon) << Qt::endl;
        return 1;
    } catch (const DbError &e) {
        err << session.lexicon(Message::ErrorCaption) << ": " << e.kind() << ": " << e.message() << Qt::endl;
        return 1;
    }
}

void printNextDate(PlanStore &store, const Lexicon &lexicon, qint64 device, QTextStream &out)
{
    // One line per device: its number, a tab and today's due summary, or "-" when there is none.
    const QString summary = PlanStore::dueSummary(store.states(device, today()), lexicon);
    out << device << '\t' << (summary.isEmpty() ? QStringLiteral("-") : summary) << Qt::endl;
}

// Checks the words without the database; the plan is built and stored only inside withStore,
// because a template is read from the store.
int planAdd(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (arguments.size() < 2)
        throw UsageError{QStringLiteral("Give the device: plan add DEVICE --name NAME ...")};
    // What the line gives; a template fills in the rest.
    PlanRecord given;
    given.device = deviceArgument(arguments.at(1));
    QString templateName;
    std::optional<QDate> lastDone;
    std::optional<Interval> every;
    std::optional<double> everyUnits, leadUnits;
    std::optional<int> leadDays;
    // meterGiven records the --meter option even when its value is empty, so the pairing check
    // counts the option, not the text.
    bool meterGiven = false, fromDueDate = false, keepDueOnFail = false;
    options(arguments, 2, {QStringLiteral("--from-due-date"), QStringLiteral("--keep-due-on-fail")},
            [&](const QString &o, const QString &v) {
        if (o == QLatin1String("--name")) {
            given.name = v;
        } else if (o == QLatin1String("--template")) {
            templateName = v;
        } else if (o == QLatin1String("--every")) {
            every = parseInterval(v);
            if (!every)
                throw UsageError{QStringLiteral("--every takes a count and d, w, m or y, as 12m: %1").arg(v)};
        } else if (o == QLatin1String("--meter")) {
            given.meterName = v;
            meterGiven = true;
        } else if (o == QLatin1String("--every-units")) {
            everyUnits = numberArgument(o, v);
            if (!(*everyUnits > 0))
                throw UsageError{QStringLiteral("--every-units needs a number above 0.")};
        } else if (o == QLatin1String("--lead-days")) {
            bool ok = false;
            leadDays = v.toInt(&ok);
            if (!ok || *leadDays < 0)
                throw UsageError{QStringLiteral("--lead-days needs a whole number of days, 0 or more.")};
        } else if (o == QLatin1String("--lead-units")) {
            leadUnits = numberArgument(o, v);
        } else if (o == QLatin1String("--last-done")) {
            lastDone = dateArgument(o, v);
        } else if (o == QLatin1String("--last-reading")) {
            given.rule.lastReading = numberArgument(o, v);
        } else if (o == QLatin1String("--check")) {
            // Each --check adds to the checklist, so it may be repeated.
            given.checklist += parseChecklist(v);
        } else if (o == QLatin1String("--from-due-date")) {
            fromDueDate = true;
        } else if (o == QLatin1String("--keep-due-on-fail")) {
            keepDueOnFail = true;
        } else {
            throw UsageError{QStringLiteral("Unknown plan option: %1").arg(o)};
        }
    });
    if (templateName.trimmed().isEmpty() && given.name.trimmed().isEmpty())
        throw UsageError{QStringLiteral("Give the plan's name with --name, or a template with --template.")};
    // Without a template the line must give the schedule: --meter and --every-units only together,
    // and at least --every or that pair. "--every 12m" alone is enough, "--meter hours" alone is
    // refused.
    if (templateName.trimmed().isEmpty()) {
        if (meterGiven != everyUnits.has_value())
            throw UsageError{QStringLiteral("--meter and --every-units go together.")};
        if (!every && !everyUnits)
            throw UsageError{QStringLiteral("Give --every, --meter with --every-units, or both.")};
    } else if (everyUnits && !meterGiven) {
        throw UsageError{QStringLiteral("--every-units needs --meter.")};
    }
    // The template's plan with what the line gives put over it.
    const auto build = [&](PlanStore &store) {
        // Values given on the line override the template's. The two flags can only be switched on,
        // and the checklist is added to rather than replaced.
        PlanRecord plan = templateName.trimmed().isEmpty() ? PlanRecord{} : store.planFromTemplate(given.device, templateName);
        plan.device = given.device;
        if (!given.name.trimmed().isEmpty())
            plan.name = given.name;
        if (every)
            plan.rule.every = *every;
        if (meterGiven)
            plan.meterName = given.meterName;
        if (everyUnits)
            plan.rule.everyUnits = *everyUnits;
        // byMeter follows whatever everyUnits ends up as, from the line or from the template.
        plan.rule.byMeter = plan.rule.everyUnits > 0;
        if (plan.rule.byMeter && plan.meterName.trimmed().isEmpty())
            throw UsageError{QStringLiteral("The template counts by a meter: name the device's meter with --meter.")};
        if (leadDays)
            plan.rule.leadDays = *leadDays;
        if (leadUnits)
            plan.rule.leadUnits = *leadUnits;
        // The last-done date and last reading come only from the line, never from the template;
        // the date defaults to today.
        plan.rule.lastDone = lastDone.value_or(today());
        plan.rule.lastReading = given.rule.lastReading;
        plan.checklist += given.checklist;
        plan.rule.fromDueDate = plan.rule.fromDueDate || fromDueDate;
        plan.rule.keepDueOnFail = plan.rule.keepDueOnFail || keepDueOnFail;
        return plan;
    };
    // A UsageError thrown by build is not caught by withStore, so it reaches dispatch and the
    // command ends with 2.
    return withStore(home, err, [&](PlanStore &store, HeadlessSession &session) {
        store.addPlan(build(store));
        printNextDate(store, session.lexicon, given.device, out);
        return 0;
    });
}

int planList(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // With no device every device that has plans is listed; more than one device is a usage error.
    std::optional<qint64> device;
    if (arguments.size() > 2)
        throw UsageError{QStringLiteral("plan list takes one device at most.")};
    if (arguments.size() == 2)
        device = deviceArgument(arguments.at(1));
    return withStore(home, err, [&](PlanStore &store, HeadlessSession &session) {
        const Lexicon &lexicon = session.lexicon;
        // An unknown device is refused through PlanRefusal and ends with 1.
        if (device && !store.deviceExists(*device))
            throw PlanRefusal{340, QString::number(*device)};
        const QList<qint64> devices = device ? QList<qint64>{*device} : store.devicesWithPlans();
        const QDate day = today();
        for (qint64 d : devices) {
            for (const PlanState &s : store.states(d, day)) {
                const Plan &rule = s.plan.rule;
                // Indexed by the plan state's status.
                const char *status[] = {"-", "ok", "soon", "due"};
                const QString meterPart = rule.byMeter ? QString::number(rule.everyUnits, 'g', 12) + u' '
                                                             + s.plan.meterName
                                                       : QStringLiteral("-");
                // One tab-separated line per plan: device, name, interval, units with meter, last
                // done, last reading, due date, an estimate mark when the due date comes from a
                // meter not yet reached, status, and "!" when flagged.
                out << d << '\t' << s.plan.name << '\t'
                    << (rule.every.isSet() ? intervalText(rule.every) : QStringLiteral("-")) << '\t' << meterPart
                    << '\t' << dateText(rule.lastDone) << '\t' << numberText(rule.lastReading) << '\t'
                    << dateText(s.due.date) << '\t'
                    << (s.due.source == Due::Meter && !s.due.meterReached ? lexicon(PlanMessage::Estimate)
                                                                          : QString())
                    << '\t' << status[int(s.status)] << (s.plan.flagged ? "\t!" : "") << Qt::endl;
            }
        }
        return 0;
    });
}

int meterAdd(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // DEVICE, METER and VALUE are positional; the options start at the fifth word, and the date
    // defaults to today.
    if (arguments.size() < 4)
        throw UsageError{QStringLiteral("Give the device, the meter and the value: meter add DEVICE METER VALUE")};
    ReadingEntry entry;
    entry.device = deviceArgument(arguments.at(1));
    entry.meter = arguments.at(2);
    entry.reading.value = numberArgument(QStringLiteral("VALUE"), arguments.at(3));
    entry.reading.date = today();
    options(arguments, 4, {QStringLiteral("--replaced")}, [&](const QString &o, const QString &v) {
        if (o == QLatin1String("--date"))
            entry.reading.date = dateArgument(o, v);
        else if (o == QLatin1String("--unit"))
            entry.unit = v;
        else if (o == QLatin1String("--replaced"))
            entry.reading.replaced = true;
        else
            throw UsageError{QStringLiteral("Unknown meter option: %1").arg(o)};
    });
    return withStore(home, err, [&](PlanStore &store, HeadlessSession &session) {
        store.addReading(entry);
        printNextDate(store, session.lexicon, entry.device, out);
        return 0;
    });
}

int meterImport(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (arguments.size() < 2)
        throw UsageError{QStringLiteral("Give the file: meter import FILE --map device=0 meter=1 value=2 ...")};
    const QString file = arguments.at(1);
    QString separator = QStringLiteral(";");
    int fromLine = 1;
    QHash<QString, int> mapping;
    // The names --map accepts; any other name is a usage error.
    static const QStringList fields = {QStringLiteral("device"), QStringLiteral("meter"), QStringLiteral("value"),
                                       QStringLiteral("date"),   QStringLiteral("unit"),  QStringLiteral("replaced")};
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--map")) {
            // A field mapped twice keeps its last column, since insert replaces the earlier one.
            while (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--"))) {
                const QString pair = arguments.at(++i);
                const qsizetype eq = pair.indexOf(u'=');
                bool ok = false;
                const int column = eq > 0 ? pair.mid(eq + 1).toInt(&ok) : -1;
                const QString field = pair.left(eq).trimmed().toLower();
                if (!ok || column < 0 || !fields.contains(field))
                    throw UsageError{QStringLiteral("--map takes FIELD=COLUMN with FIELD one of %1 and COLUMN a "
                                                    "number from 0: %2")
                                         .arg(fields.join(QStringLiteral(", ")), pair)};
                mapping.insert(field, column);
            }
        } else if (a == QLatin1String("--separator") && i + 1 < arguments.size()) {
            separator = arguments.at(++i);
        } else if (a == QLatin1String("--from-line") && i + 1 < arguments.size()) {
            bool ok = false;
            fromLine = arguments.at(++i).toInt(&ok);
            if (!ok || fromLine < 1)
                throw UsageError{QStringLiteral("--from-line needs a whole number from 1.")};
        } else {
            throw UsageError{QStringLiteral("Unknown meter import option: %1").arg(a)};
        }
    }
    // device, meter and value must be mapped; the other fields are optional.
    for (const char *needed : {"device", "meter", "value"})
        if (!mapping.contains(QLatin1String(needed)))
            throw UsageError{QStringLiteral("--map needs device, meter and value.")};

    return withStore(home, err, [&](PlanStore &store, HeadlessSession &session) {
        const Lexicon &lexicon = session.lexicon;
        CsvText csv;
        CsvText::ReadError readError;
        QString systemError;
        // Loaded without a code page argument, unlike the CSV import command.
        if (!csv.load(file, &readError, &systemError)) {
            err << lexicon(Message::ErrorCaption) << ": "
                << (systemError.isEmpty() ? ImportMessages::invalidUtf8(lexicon, readError) : systemError)
                << Qt::endl;
            return 1;
        }
        csv.setSeparator(separator);
        // Quoting is on only when the file looks like the program's own export; there is no option
        // to change it.
        csv.setQuotedFields(csv.looksLikeOwnExport());
        QList<ReadingEntry> entries;
        QList<int> lines;
        const QDate day = today();
        for (int r = fromLine - 1; r < csv.recordCount(); ++r) {
            const QStringList f = csv.fields(r);
            // A line that split into a single empty field is skipped and gets no entry in lines.
            if (f.size() == 1 && f.front().isEmpty())
                continue; // an empty line
            const auto field = [&](const char *name) {
                const int c = mapping.value(QLatin1String(name), -1);
                // An unmapped field, or a column beyond this line's fields, reads as empty text.
                return c >= 0 && c < f.size() ? f.at(c) : QString();
            };
            const auto refuse = [&](const QString &what) {
                throw PlanRefusal{PlanMessage::NumberInvalid, QStringLiteral("%1: %2").arg(r + 1).arg(what)};
            };
            ReadingEntry e;
            bool ok = false;
            e.device = field("device").toLongLong(&ok);
            if (!ok)
                refuse(field("device"));
            e.meter = field("meter");
            const std::optional<double> value = number(field("value"));
            if (!value)
                refuse(field("value"));
            e.reading.value = *value;
            // Only the first 10 characters are read, so a date followed by a time still parses.
            // When date is mapped, an empty or unreadable cell is refused; when it is not mapped,
            // today is used.
            e.reading.date = mapping.contains(QStringLiteral("date"))
                                 ? QDate::fromString(field("date").left(10), Qt::ISODate)
                                 : day;
            if (!e.reading.date.isValid())
                throw PlanRefusal{PlanMessage::DateInvalid, QStringLiteral("%1: %2").arg(r + 1).arg(field("date"))};
            e.unit = field("unit");
            const QString replaced = field("replaced").trimmed().toLower();
            // After trimming and lower-casing, "1", "true", "ano" and "yes" mean replaced;
            // anything else, including empty, does not.
            e.reading.replaced = replaced == QLatin1String("1") || replaced == QLatin1String("true")
                                 || replaced == QLatin1String("ano") || replaced == QLatin1String("yes");
            entries.append(e);
            lines.append(r + 1);
        }
        int failedAt = -1;
        try {
            store.importReadings(entries, &failedAt);
        } catch (const PlanRefusal &refusal) {
            const int line = failedAt >= 0 && failedAt < lines.size() ? lines.at(failedAt) : 0;
            err << lexicon(Message::ErrorCaption) << ": " << line << ": " << refusal.text(lexicon) << Qt::endl;
            return 1;
        }
        // Reports the number of entries read from the file.
        out << ImportMessages::text(lexicon, ImportMessages::LinesImported, int(entries.size())) << Qt::endl;
        return 0;
    });
}

int serviceRecord(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (arguments.size() < 2)
        throw UsageError{QStringLiteral("Give the device: service record DEVICE --plan NAME ...")};
    ServiceEntry entry;
    entry.device = deviceArgument(arguments.at(1));
    entry.date = today();
    // No flags: every service option takes a value.
    options(arguments, 2, {}, [&](const QString &o, const QString &v) {
        // Each --plan adds a name, so one service may cover several plans.
        if (o == QLatin1String("--plan"))
            entry.plans << v;
        else if (o == QLatin1String("--date"))
            entry.date = dateArgument(o, v);
        else if (o == QLatin1String("--reading"))
            entry.reading = numberArgument(o, v);
        else if (o == QLatin1String("--technician"))
            entry.technician = v;
        else if (o == QLatin1String("--note"))
            entry.note = v;
        else
            throw UsageError{QStringLiteral("Unknown service option: %1").arg(o)};
    });
    if (entry.plans.isEmpty())
        throw UsageError{QStringLiteral("Give the plan with --plan NAME.")};
    return withStore(home, err, [&](PlanStore &store, HeadlessSession &session) {
        store.recordService(entry);
        printNextDate(store, session.lexicon, entry.device, out);
        return 0;
    });
}

int dispatch(const QStringList &arguments, QTextStream &err, const QString &command,
             const QList<QPair<QString, std::function<int()>>> &subcommands)
{
    try {
        // value(0) gives empty text when there are no words, so an empty command line gets the
        // same message as an unknown word, such as "plan takes add or list."
        const QString sub = arguments.value(0);
        for (const auto &[word, run] : subcommands)
            if (sub == word)
                return run();
        QStringList words;
        for (const auto &s : subcommands)
            words << s.first;
        throw UsageError{QStringLiteral("%1 takes %2.").arg(command, words.join(QStringLiteral(" or ")))};
    } catch (const UsageError &e) {
        err << e.text << Qt::endl;
        return 2;
    }
}
} // namespace

int runPlanCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // The whole argument list is handed on, subcommand word included, so each subcommand reads its
    // own words from index 1.
    return dispatch(arguments, err, QStringLiteral("plan"),
                    {{QStringLiteral("add"), [&] { return planAdd(home, arguments, out, err); }},
                     {QStringLiteral("list"), [&] { return planList(home, arguments, out, err); }}});
}

int runMeterCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    return dispatch(arguments, err, QStringLiteral("meter"),
                    {{QStringLiteral("add"), [&] { return meterAdd(home, arguments, out, err); }},
                     {QStringLiteral("import"), [&] { return meterImport(home, arguments, out, err); }}});
}

int runServiceCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    return dispatch(arguments, err, QStringLiteral("service"),
                    {{QStringLiteral("record"), [&] { return serviceRecord(home, arguments, out, err); }}});
}
