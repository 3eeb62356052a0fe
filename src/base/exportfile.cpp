#include "base/exportfile.h"

#include <QSaveFile>

bool writeFileWhole(const QString &path, const std::function<void(QIODevice &)> &write, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    write(file); // on an exception QSaveFile's destructor discards the temporary file
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
