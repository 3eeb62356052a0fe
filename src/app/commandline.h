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
    QString error;         // set when the line could not be understood

    static CommandLine parse(const QStringList &argv);
    static QString usage();
};
