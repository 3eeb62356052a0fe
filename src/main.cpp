/*
 * Parses the command line, resolves the application home from the option or the executable's
 * folder, and then runs in one of three ways. The report command runs under a widget application,
 * any other named command under a console application, and the desktop program runs when no
 * command is given. Usage errors exit with 2, a home that cannot be prepared exits with 1, and
 * otherwise the command's or program's own code is returned. The home is prepared only after the
 * application object exists, so each branch repeats that step.
 */
#include "base/apphome.h"
#include "app/backupcommand.h"
#include "app/updatecommand.h"
#include "app/checkcommand.h"
#include "app/duecommand.h"
#include "app/exportcommand.h"
#include "app/importcommand.h"
#include "app/plancommand.h"
#include "app/mirrorcommand.h"
#include "app/reportcommand.h"
#include "reports/ui/qtreportoutput.h"
#include "app/commandline.h"
#include "base/filefailure.h"
#include "base/fileversion.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "app/ui/application.h"
#include "base/ui/desktopshell.h"
#include "app/ui/programblock.h"
#include "base/ui/qtprompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace {
// Writes the text in the local 8-bit encoding and flushes at once, so usage and error text appears
// even when main returns right after.
void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString executableFolder(const char *argv0)
{
    // Qt's own applicationDirPath needs an application object; this runs before one exists.
    const QFileInfo link(QStringLiteral("/proc/self/exe"));
    // /proc/self/exe exists on Linux and resolves to the running binary even when started through
    // a symlink; elsewhere the folder of argv[0] is taken, made absolute against the current
    // directory.
    if (link.exists())
        return QFileInfo(link.symLinkTarget()).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}
} // namespace

int main(int argc, char *argv[])
{
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = CommandLine::parse(words);
    // A parse error wins over help and version: the error and the usage go to stderr with exit
    // code 2.
    if (!line.error.isEmpty()) {
        print(stderr, line.error + u'\n' + CommandLine::usage());
        return 2;
    }
    if (line.help) {
        print(stdout, CommandLine::usage());
        return 0;
    }
    if (line.version) {
        print(stdout, programVersionText() + u'\n');
        return 0;
    }

    // Resolved before any application object exists, which executableFolder does not need; prepare
    // runs later inside each branch.
    const AppHome home(AppHome::resolve(line.home, executableFolder(argv[0])));

    if (line.command == QLatin1String("report")) {
        // Reports measure and draw with the real fonts (and charts need a widget application),
        // without a screen when there is none.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Built after the platform variable is set, because the platform plugin is chosen when the
        // application object is constructed.
        QApplication app(argc, argv);
        QString error;
        if (!home.prepare(&error)) {
            print(stderr, error + u'\n');
            return 1;
        }
        QTextStream out(stdout);
        QTextStream err(stderr);
        QtReportOutput output;
        return runReportCommand(home, line.arguments, output, out, err);
    }

    // Any other word names a console command; an unknown one falls through to the usage message
    // with exit code 2, after the home has already been prepared.
    if (!line.command.isEmpty()) {
        QCoreApplication app(argc, argv);
        QString error;
        if (!home.prepare(&error)) {
            print(stderr, error + u'\n');
            return 1;
        }
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (line.command == QLatin1String("check"))
            return runCheckCommand(home, line.arguments, out, err);
        if (line.command == QLatin1String("backup"))
            return runBackupCommand(home, line.arguments, out, err);
        if (line.command == QLatin1String("restore"))
            return runRestoreCommand(home, line.arguments, out, err);
        if (line.command == QLatin1String("export"))
            return runExportCommand(home, line.arguments, out, err);
        if (line.command == QLatin1String("import"))
            return runImportCommand(home, line.arguments, out, err);
        if (line.command == QLatin1String("due"))
            return runDueCommand(home, line.arguments, out, err);
        if (line.command == QLatin1String("plan"))
            return runPlanCommand(home, line.arguments, out, err);
        if (line.command == QLatin1String("meter"))
            return runMeterCommand(home, line.arguments, out, err);
        if (line.command == QLatin1String("service"))
            return runServiceCommand(home, line.arguments, out, err);
        if (line.command == QLatin1String("mirror"))
            return runMirrorCommand(home, line.arguments, out, err);
        if (line.command == QLatin1String("update"))
            return runUpdateCommand(home, QCoreApplication::applicationFilePath(), line.arguments, out, err);
        print(stderr, QStringLiteral("Unknown command: %1\n").arg(line.command) + CommandLine::usage());
        return 2;
    }

    // With no command the desktop program runs; a file named on the command line is made absolute
    // against the current directory before it is handed over.
    Application app(argc, argv);
    QString error;
    if (!home.prepare(&error)) {
        print(stderr, error + u'\n');
        // No program context exists yet, so the caption comes from a fresh Lexicon, and the error
        // is shown in a dialog as well as on stderr.
        QtPrompter().error(Lexicon()(Message::ErrorCaption), error);
        return 1;
    }
    QtPrompter prompter;
    DesktopShell shell(prompter);
    ProgramBlock program(home, QCoreApplication::applicationFilePath(), prompter, shell);
    if (!line.file.isEmpty())
        program.setStartFile(QFileInfo(line.file).absoluteFilePath());
    // Both hooks point into the program's context and are cleared again before program goes out of
    // scope, so no pointer outlives the lexicon it refers to.
    app.setErrorDisplay(&prompter, &program.context().lexicon);
    useFailureLexicon(&program.context().lexicon);
    const int code = program.run();
    useFailureLexicon(nullptr);
    app.setErrorDisplay(nullptr, nullptr);
    return code;
}
