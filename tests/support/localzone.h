#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

// Runs the rest of a scope in another local time zone (an IANA name such as "Europe/Prague"):
// the C library and Qt read TZ again at their next local-time conversion. The zone in force
// before comes back at the end of the scope.
class LocalZone
{
public:
    explicit LocalZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_before(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    bool m_had;
    QByteArray m_before;
};
