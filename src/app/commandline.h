#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do on its command line.
struct CommandLine
{
    QString home;          // --home DIR, empty when not given
    bool version = false;  // --version
    bool help = false;     // --help
    QString command;       // headless command ("check", "export"), empty for the windows
    QStringList arguments; // the words after the command
    QString file;          // a file to open in the windows (kx FILE): a CSV import or a template
    QString error;         // set when the line could not be understood

    static CommandLine parse(const QStringList &argv);
    static QString usage();
    // The headless commands, as the first word names them.
    static const QStringList &commands();
};
