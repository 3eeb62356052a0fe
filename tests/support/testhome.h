#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh, empty program home for one test case, removed afterwards.
class TestHome
{
public:
    TestHome() { m_dir.setAutoRemove(true); }
    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path() + u'/'; }
    QString path(const QString &relative) const { return folder() + relative; }

private:
    QTemporaryDir m_dir;
};
