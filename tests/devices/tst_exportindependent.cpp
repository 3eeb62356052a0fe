#include "base/apphome.h"
#include "app/exportcommand.h"
#include "support/testhome.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

// The export command against a database that another program filled: the rows go in through
// the sqlite3 command-line program, and the expected files are written out here from the
// inserted values by hand, without any of the program's own formatting.
class TestExportIndependent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void csv();
    void xml();

private:
    QByteArray exported(const QString &option, const QString &name);

    TestHome m_temp;
    AppHome m_home{m_temp.folder()};
};

namespace {
const char placeholder[] = "'1899-12-31 09:17:23.460'";
const char placeholderText[] = "31.12.1899 9:17:23";

// One column of devices in table order: its grid caption when the grid shows it without a
// saved layout, and for each of the two devices the SQL literal inserted and the text the
// list shows for it in the Czech locale. "NULL" inserts NULL.
struct Column
{
    const char *name;
    const char *caption;
    const char *sql[2];
    const char *text[2];
};

const Column columns[] = {
    {"devicenumber", "číslo zařízení", {"1", "2"}, {"1", "2"}},
    {"active", nullptr, {"1", "0"}, {"True", "False"}},
    {"devicename", "název", {"'Vrtačka; \"Bosch\"'", "'Čerpadlo'"}, {"Vrtačka; \"Bosch\"", "Čerpadlo"}},
    {"devicetype", "typ", {"'AKU 18V'", "''"}, {"AKU 18V", ""}},
    {"invnumber", "inventární číslo", {"'INV-001'", "'007'"}, {"INV-001", "007"}},
    {"serialnumber", "sériové číslo", {"NULL", "'SN \"12\"'"}, {"", "SN \"12\""}},
    {"owner", "vlastník", {"'Novák & syn <s.r.o.>'", "NULL"}, {"Novák & syn <s.r.o.>", ""}},
    {"ownerid", nullptr, {"42", "NULL"}, {"42", ""}},
    {"operatorm", nullptr, {"'O''Brien'", "NULL"}, {"O'Brien", ""}},
    {"technician", nullptr, {"NULL", "'Eva'"}, {"", "Eva"}},
    {"location", "umístění", {"'Brno'", "NULL"}, {"Brno", ""}},
    {"workroom", "pracoviště", {"'dílna 1'", "NULL"}, {"dílna 1", ""}},
    {"accessory", "příslušenství", {"'kufr'", "NULL"}, {"kufr", ""}},
    {"evidencedate", "v evidenci od", {"'2024-05-06 00:00:00.000'", placeholder}, {"06.05.2024", placeholderText}},
    {"saledate", "datum prodeje", {"'2025-01-15'", "NULL"}, {"15.01.2025", ""}},
    {"setupdate", "datum zprovoznění", {placeholder, "NULL"}, {placeholderText, ""}},
    {"warrantydate", "záruka do", {placeholder, "NULL"}, {placeholderText, ""}},
    {"decommission", "datum vyřazení", {placeholder, "'2020-01-01 00:00:00.000'"}, {placeholderText, "01.01.2020"}},
    {"nextdate", "příští servis", {"'2026-03-01 08:30:00.000'", placeholder}, {"01.03.2026 8:30:00", placeholderText}},
    {"alertdays", nullptr, {"14", "NULL"}, {"14", ""}},
    {"category", "kategorie", {"'nářadí'", "NULL"}, {"nářadí", ""}},
    {"intervaldays", "servisní interval", {"365", "0"}, {"365", "0"}},
    {"tariff", nullptr, {"100.0", "0.25"}, {"100", "0,25"}},
    {"internalnote", nullptr, {"'ř > 0'", "NULL"}, {"ř > 0", ""}},
    {"internallog", nullptr, {"'založil: admin'", "NULL"}, {"založil: admin", ""}},
    {"note", "poznámka", {"NULL", "'a & b'"}, {"", "a & b"}},
    {"defaultdate", nullptr, {placeholder, placeholder}, {placeholderText, placeholderText}},
    {"price", "cena", {"1234567.5", "NULL"}, {"1234567,5", ""}},
    {"surveydate", nullptr, {placeholder, "NULL"}, {placeholderText, ""}},
    {"revisiondate", nullptr, {"'2025-12-24 18:05:09'", "NULL"}, {"24.12.2025 18:05:09", ""}},
    {"externallink", nullptr, {"'http://x.cz/?a=1&b=2'", "NULL"}, {"http://x.cz/?a=1&b=2", ""}},
};

bool isNull(const Column &c, int device)
{
    return qstrcmp(c.sql[device], "NULL") == 0;
}

QString insertStatements()
{
    QString sql;
    for (int device = 0; device < 2; ++device) {
        QStringList names, values;
        for (const Column &c : columns) {
            names << QString::fromUtf8(c.name);
            values << QString::fromUtf8(c.sql[device]);
        }
        sql += QStringLiteral("insert into devices(%1) values (%2);\n").arg(names.join(u','), values.join(u','));
    }
    return sql;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray bom("\xEF\xBB\xBF");

QByteArray csvCaptions()
{
    QStringList captions;
    for (const Column &c : columns)
        if (c.caption)
            captions << QString::fromUtf8(c.caption);
    return bom + captions.join(u';').toUtf8() + "\r\n";
}
} // namespace

void TestExportIndependent::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    QVERIFY(m_home.prepare());
    // The design language whatever the machine's own language is.
    QFile extra(m_home.path(QStringLiteral("extra.ini")));
    QVERIFY(extra.open(QIODevice::WriteOnly));
    extra.write("[setup]\r\ncurrentlanguage=Czech\r\n");
    extra.close();

    // The first export creates kx1; an empty list gives the captions alone.
    QCOMPARE(exported(QStringLiteral("--csv"), QStringLiteral("empty.csv")), csvCaptions());

    const QString file = m_home.path(QStringLiteral("data/kx1.sqlite"));
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file});
    QVERIFY2(sqlite.waitForStarted(), "the sqlite3 program is needed to fill the database");
    sqlite.write(insertStatements().toUtf8());
    sqlite.closeWriteChannel();
    QVERIFY(sqlite.waitForFinished());
    QVERIFY2(sqlite.exitStatus() == QProcess::NormalExit && sqlite.exitCode() == 0,
             sqlite.readAllStandardError().constData());
}

QByteArray TestExportIndependent::exported(const QString &option, const QString &name)
{
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const QString path = m_temp.path(name);
    const int code = runExportCommand(m_home, {option, path, QStringLiteral("--filter"), QStringLiteral("Všechna zařízení")},
                                      out, err);
    err.flush();
    if (code != 0)
        qWarning("export %s failed (%d): %s", qPrintable(option), code, qPrintable(errText));
    return readAll(path);
}

void TestExportIndependent::csv()
{
    // "Všechna zařízení" lists the newest device first; the grid's default columns in table
    // order; every value that is not NULL quoted, an empty text included.
    QByteArray expected = csvCaptions();
    for (int device : {1, 0}) {
        QString line;
        for (const Column &c : columns) {
            if (!c.caption)
                continue;
            if (!isNull(c, device))
                line += u'"' + QString::fromUtf8(c.text[device]).replace(u'"', QStringLiteral("\"\"")) + u'"';
            line += u';';
        }
        expected += line.toUtf8() + "\r\n";
    }
    QCOMPARE(exported(QStringLiteral("--csv"), QStringLiteral("devices.csv")), expected);
}

void TestExportIndependent::xml()
{
    // Every column, table order, no byte-order mark; only &, < and > are escaped.
    QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rarizaderoz>\r\n");
    for (int device : {1, 0}) {
        expected += QStringLiteral("<device>\r\n");
        for (const Column &c : columns) {
            QString text = QString::fromUtf8(c.text[device]);
            text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
            const QString name = QString::fromUtf8(c.name);
            expected += u'<' + name + u'>' + text + QStringLiteral("</") + name + QStringLiteral(">\r\n");
        }
        expected += QStringLiteral("</device>\r\n");
    }
    expected += QStringLiteral("</rarizaderoz>\r\n");
    QCOMPARE(exported(QStringLiteral("--xml"), QStringLiteral("devices.xml")), expected.toUtf8());
}

QTEST_GUILESS_MAIN(TestExportIndependent)
#include "tst_exportindependent.moc"
