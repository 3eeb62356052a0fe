#include "support/odbctrace.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

bool OdbcTrace::start(QString *error)
{
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        *error = QStringLiteral("no temporary folder for the ODBC trace");
        return false;
    }
    QFile system(QStringLiteral("/etc/odbcinst.ini"));
    if (!system.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("/etc/odbcinst.ini cannot be read: are the ODBC drivers installed?");
        return false;
    }
    m_file = m_dir->filePath(QStringLiteral("odbc.trace"));
    QFile ini(m_dir->filePath(QStringLiteral("odbcinst.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
        *error = ini.errorString();
        return false;
    }
    ini.write("[ODBC]\nTrace=Yes\nTraceFile=" + QFile::encodeName(m_file) + "\n\n");
    ini.write(system.readAll());
    ini.close();
    QFile(m_dir->filePath(QStringLiteral("odbc.ini"))).open(QIODevice::WriteOnly);
    qputenv("ODBCSYSINI", QFile::encodeName(m_dir->path()));
    qputenv("ODBCINSTINI", "odbcinst.ini");
    return true;
}

void OdbcTrace::clear() const
{
    QFile f(m_file);
    if (f.exists() && f.open(QIODevice::ReadWrite))
        f.resize(0);
}

QList<OdbcTrace::Binding> OdbcTrace::bindings() const
{
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    // Each call is a header "[ODBC][pid][time][SQLFunction.c][line]" and indented fields.
    static const QRegularExpression header(QStringLiteral("^\\[ODBC\\]\\[[^\\]]*\\]\\[[^\\]]*\\]\\[(\\w+)\\.c\\]"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression statement(QStringLiteral("Statement = (0x[0-9a-f]+)"));
    static const QRegularExpression sqlText(QStringLiteral("SQL = \\[(.*)\\]\\[length = "),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression number(QStringLiteral("Param Number = (\\d+)"));
    static const QRegularExpression cType(QStringLiteral("C Type = -?\\d+ (\\w+)"));
    static const QRegularExpression sqlType(QStringLiteral("SQL Type = -?\\d+ (\\w+)"));
    QHash<QString, QString> statementOf; // handle -> the text last prepared or run on it
    QList<Binding> result;
    auto it = header.globalMatch(text);
    QRegularExpressionMatch current = it.hasNext() ? it.next() : QRegularExpressionMatch();
    while (current.hasMatch()) {
        const QRegularExpressionMatch following = it.hasNext() ? it.next() : QRegularExpressionMatch();
        const qsizetype end = following.hasMatch() ? following.capturedStart() : text.size();
        const QString call = current.captured(1);
        const QString body = text.mid(current.capturedEnd(), end - current.capturedEnd());
        current = following;
        if (!body.contains(QLatin1String("Entry:")))
            continue;
        const QString handle = statement.match(body).captured(1);
        if (call.startsWith(QLatin1String("SQLPrepare")) || call.startsWith(QLatin1String("SQLExecDirect"))) {
            statementOf.insert(handle, sqlText.match(body).captured(1));
        } else if (call == QLatin1String("SQLBindParameter")) {
            result.append({statementOf.value(handle), number.match(body).captured(1).toInt(), cType.match(body).captured(1),
                           sqlType.match(body).captured(1)});
        }
    }
    return result;
}

QString OdbcTrace::positional(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u':' && i + 1 < sql.size() && (sql.at(i + 1).isLetterOrNumber() || sql.at(i + 1) == u'_')
                   && (i == 0 || sql.at(i - 1) != u':')) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_'))
                ++j;
            if (names)
                *names << sql.mid(i + 1, j - i - 1);
            out += u'?';
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}
