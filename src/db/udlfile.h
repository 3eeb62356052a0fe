#pragma once

#include <QString>

// The data-link file mssql.udl that names the connection: "[oledb]", a comment line and the
// connection string, written as UTF-16 little-endian with a byte-order mark and CR LF.
namespace UdlFile {

// The connection string held in the file: every line not starting with "[" or ";" joined
// without separators, ";Server SPN=\"\"" removed, and for native-client strings every double
// quote removed. Empty when the file cannot be read.
QString connectionStringFromUdl(const QString &file);

// The database named by the string's Initial Catalog entry, in lower case, or empty.
QString getdefaultdbfromudl(const QString &file);
QString defaultDatabaseOf(const QString &connectionString);

// Reads the file's text: UTF-16 or UTF-8 when it carries a byte-order mark, else the system's
// 8-bit code page. False when the file cannot be read.
bool readText(const QString &file, QString *text);

// Writes the three-line file; the old file stays whole when writing fails.
bool WriteUdlFile(const QString &file, const QString &connectionString, QString *error = nullptr);

} // namespace UdlFile
