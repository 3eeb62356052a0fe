#include "app/reportcommand.h"
#include "db/sqlquery.h"
#include "reports/ui/qtreportoutput.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"
#include "support/outsidereader.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

namespace {
int report(const AppHome &home, const QStringList &arguments, QString *errors)
{
    QtReportOutput output;
    QString outText;
    QTextStream out(&outText);
    QTextStream err(errors);
    const int code = runReportCommand(home, arguments, output, out, err);
    err.flush();
    return code;
}

qint64 addContact(Database &db, const QVariantMap &values)
{
    SqlQuery q(db);
    QStringList names, markers;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        names << it.key();
        markers << u':' + it.key();
    }
    q.setSql(QStringLiteral("insert into contacts(%1) values(%2)").arg(names.join(u','), markers.join(u',')));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bindText(it.key(), it.value().toString());
    q.execute();
    q.setSql(QStringLiteral("select max(contactid) from contacts"));
    q.open();
    return q.value(0).toLongLong();
}

// Every cell of the workbook's first sheet as text, the way openpyxl reads it: numbers also
// with two decimals (as a "number" format prints them), dates as day.month.year.
QStringList spreadsheetTexts(const QString &xlsx)
{
    static const char script[] = R"(
import datetime, json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = []
for row in sheet.iter_rows():
    for c in row:
        v = c.value
        if v is None:
            continue
        if isinstance(v, datetime.datetime):
            out.append('%d.%d.%d %02d.%02d.%d' % (v.day, v.month, v.year, v.day, v.month, v.year))
        elif isinstance(v, (int, float)):
            out.append('%s %.2f %s' % (int(v) if v == int(v) else v, v, ('%.2f' % v).replace('.', ',')))
        else:
            out.append(str(v))
print(json.dumps(out))
)";
    QStringList texts;
    for (const QJsonValue &v : QJsonDocument::fromJson(OutsideReader::python(QString::fromLatin1(script), {xlsx})).array())
        texts << v.toString();
    return texts;
}
} // namespace

// The shipped templates as a customer gets them: filled with a contact whose texts are long
// and Czech, and a device none of whose dates was ever set.
class TestPrintedPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    }

    void everyOutputOfAShippedTemplate_data();
    void everyOutputOfAShippedTemplate();
    void clientCardListsDevicesInCzechOrder();
};

void TestPrintedPages::everyOutputOfAShippedTemplate_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("title");
    const QStringList templates{QStringLiteral("devicecard.fr3"), QStringLiteral("clientcard.fr3"), QStringLiteral("inventory.fr3"),
                                QStringLiteral("duelist.fr3")};
    const QStringList cs{QStringLiteral("Karta zařízení"), QStringLiteral("Karta klienta"), QStringLiteral("Soupis zařízení"),
                         QStringLiteral("Zařízení k servisu v příštích 30 dnech")};
    const QStringList en{QStringLiteral("Device card"), QStringLiteral("Client card"), QStringLiteral("Device inventory"),
                         QStringLiteral("Devices due for service in the next 30 days")};
    for (int i = 0; i < templates.size(); ++i) {
        QTest::addRow("cs %s", qPrintable(templates.at(i))) << "cs" << templates.at(i) << cs.at(i);
        QTest::addRow("en %s", qPrintable(templates.at(i))) << "en" << templates.at(i) << en.at(i);
    }
}

// No date that was never set prints as 31.12.1899; the PDF is titled with the template's name
// and its text has its spaces; the spreadsheet holds every text of the pages, whole.
void TestPrintedPages::everyOutputOfAShippedTemplate()
{
    QFETCH(QString, language);
    QFETCH(QString, templateName);
    QFETCH(QString, title);
    EngineCase c(QStringLiteral("sqlite"));
    const QString templatePath = QStringLiteral(KX_SOURCE_DIR "/resources/shipped/reports/%1/%2%3")
                                     .arg(language, templateName == QLatin1String("inventory.fr3") || templateName == QLatin1String("duelist.fr3")
                                                        ? QStringLiteral("reviews/") : QString(), templateName);
    const QString city = QStringLiteral("České Budějovice");
    const qint64 owner = addContact(c.db, {{QStringLiteral("firm"), QStringLiteral("ACME Servis, s.r.o. (Brno)")},
                                           {QStringLiteral("street"), QStringLiteral("Nábřeží Svatopluka Čecha 1234/56")},
                                           {QStringLiteral("city"), city},
                                           {QStringLiteral("postcode"), QStringLiteral("370 01")},
                                           {QStringLiteral("email"), QStringLiteral("servis@acme.example.cz")},
                                           {QStringLiteral("note"), QStringLiteral("Klíče od kotelny u vrátného.")}});
    const qint64 device = insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("Tlaková nádoba na stlačený vzduch")},
                                                 {QStringLiteral("owner"), QStringLiteral("ACME Servis, s.r.o. (Brno)")},
                                                 {QStringLiteral("ownerid"), owner},
                                                 {QStringLiteral("location"), city},
                                                 {QStringLiteral("price"), 1234.5}});
    // One device due soon, so that the due list has a row and its chart a bar.
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("Hasicí přístroj PG6")},
                           {QStringLiteral("ownerid"), owner},
                           {QStringLiteral("nextdate"), QDateTime(QDate::currentDate().addDays(9), QTime(0, 0))}});

    QString err;
    const QString pdf = c.home.path(QStringLiteral("out.pdf"));
    const QStringList common{templatePath, QStringLiteral("--device"), QString::number(device)};
    QVERIFY2(report(c.appHome, common + QStringList{QStringLiteral("--pdf"), pdf}, &err) == 0, qPrintable(err));
    const QString text = OutsideReader::pdfText(pdf);
    QVERIFY2(!text.isEmpty(), qPrintable(err));
    QVERIFY2(!text.contains(QStringLiteral("1899")), qPrintable(text));
    QCOMPARE(OutsideReader::pdfInfo(pdf, QStringLiteral("Title")), title);
    QVERIFY2(text.contains(title), qPrintable(text));

    const QString xlsx = c.home.path(QStringLiteral("out.xlsx"));
    QVERIFY2(report(c.appHome, common + QStringList{QStringLiteral("--xlsx"), xlsx}, &err) == 0, qPrintable(err));
    const QStringList cells = spreadsheetTexts(xlsx);
    QVERIFY(!cells.isEmpty());
    QVERIFY2(!cells.join(u'\n').contains(QStringLiteral("1899")), qPrintable(cells.join(u'\n')));
    // Every word of the PDF's text stands in a cell of the spreadsheet (a cell holds the whole
    // text, the page may show a part of it). The due list's chart is a picture there: its
    // title and its axes' numbers are no cells.
    const QString chartTitle = language == QLatin1String("cs") ? QStringLiteral("Zařízení k servisu po týdnech (12 týdnů)")
                                                               : QStringLiteral("Devices due per week (12 weeks)");
    const bool withChart = templateName == QLatin1String("duelist.fr3");
    const QString all = cells.join(u'\n');
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        bool number = false;
        word.toInt(&number);
        if (withChart && (number || chartTitle.split(u' ').contains(word)))
            continue;
        QVERIFY2(all.contains(word), qPrintable(word + QStringLiteral(" missing from:\n") + all));
    }
    if (templateName == QLatin1String("duelist.fr3")) {
        // The chart's words are text of the page, with their spaces.
        QVERIFY2(text.contains(chartTitle), qPrintable(text));
    }
}

// The client card's device list reads as the window's list does: by the Czech alphabet,
// "Č" after "C" and "ch" after "h".
void TestPrintedPages::clientCardListsDevicesInCzechOrder()
{
    EngineCase c(QStringLiteral("sqlite"));
    const qint64 owner = addContact(c.db, {{QStringLiteral("firm"), QStringLiteral("Pekárna Šťastný")}});
    qint64 first = 0;
    for (const QString &name : {QStringLiteral("Chladnička"), QStringLiteral("Čerpadlo"), QStringLiteral("Hasicí přístroj"),
                                QStringLiteral("Cirkulace"), QStringLiteral("Žebřík"), QStringLiteral("Zvedák")}) {
        const qint64 d = insertDeviceRow(c.db, {{QStringLiteral("devicename"), name}, {QStringLiteral("ownerid"), owner}});
        first = first ? first : d;
    }
    QString err;
    const QString pdf = c.home.path(QStringLiteral("karta.pdf"));
    QVERIFY2(report(c.appHome, {QStringLiteral(KX_SOURCE_DIR "/resources/shipped/reports/cs/clientcard.fr3"), QStringLiteral("--device"),
                                QString::number(first), QStringLiteral("--pdf"), pdf},
                    &err) == 0,
             qPrintable(err));
    QStringList order;
    for (const QString &line : OutsideReader::pdfText(pdf).split(u'\n')) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^\\s*\\d+\\s+(\\S+)")).match(line);
        if (m.hasMatch())
            order << m.captured(1);
    }
    QCOMPARE(order, (QStringList{QStringLiteral("Cirkulace"), QStringLiteral("Čerpadlo"), QStringLiteral("Hasicí"),
                                 QStringLiteral("Chladnička"), QStringLiteral("Zvedák"), QStringLiteral("Žebřík")}));
}

QTEST_MAIN(TestPrintedPages)
#include "tst_printedpages.moc"
