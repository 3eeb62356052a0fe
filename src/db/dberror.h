#pragma once

#include <QString>
#include <exception>

class QSqlError;

// An error of the database engine or of the database layer. `kind` names the class of the
// error the way message-box captions show it ("chyba: " + kind); `what`/`message` is the
// engine's own text.
class DbError : public std::exception
{
public:
    explicit DbError(const QString &message, const QString &kind = QStringLiteral("DbError"))
        : m_message(message), m_kind(kind), m_utf8(message.toUtf8())
    {
    }

    const QString &message() const { return m_message; }
    const QString &kind() const { return m_kind; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // The engine's text of a Qt SQL error, falling back to the driver's text.
    static QString engineText(const QSqlError &error);
    static DbError fromSql(const QSqlError &error);

private:
    QString m_message;
    QString m_kind;
    QByteArray m_utf8;
};
