#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class JobProgress;
class Lexicon;
class ProgramStarter;
class Prompter;
class Shell;
class UpdateServer;

// The update action of the help menu, without windows: asks the server, asks the person,
// downloads the release into a private staging folder, checks it against the signed release
// list, puts it in place and starts the self-update copy. Status texts and download progress
// go to the callbacks; every question goes through the prompter.
class UpdateAction
{
public:
    UpdateAction(UpdateServer &server, Prompter &prompter, const Lexicon &lexicon, Shell &shell,
                 ProgramStarter &starter);

    std::function<void(const QString &)> showStatus;
    // Follows the downloads (bytes); its cancel stops the update and removes what came.
    JobProgress *progress = nullptr;
    // Only asks the server: says the offered version (or that the program is current) through
    // showStatus and installs nothing.
    bool checkOnly = false;
    // The person asked for the install itself (the headless command): the question before the
    // install is not asked, and the new program replaces this one's file at once instead of
    // through the self-update copy and a restart.
    bool unattended = false;
    // The version the server offers, once it has answered with one.
    QString offeredVersion;
    // Why the program cannot replace itself where it lies (empty: it can); by default
    // selfUpdateBlocker().
    std::function<QString(const QString &programFile)> blocker;

    struct Context
    {
        QString programFile;       // the running program file
        QString runningVersion;    // its version
        QString languageCode;      // the current language's code
        QString company;           // the company name for the update log
        QStringList copyArguments; // given to the self-update copy (and passed on to the restart)
        qint64 processId = 0;      // this process, which the copy waits for
    };

    enum class Outcome {
        Stopped,    // nothing to do, the person said no, or it failed (all has been shown)
        Restarting, // the self-update copy runs: the program is to end now
        Installed,  // unattended: the new program is in place
    };
    Outcome run(const Context &context);

private:
    Outcome stop(const QString &status = QString());
    void refuse(const QString &detail);

    UpdateServer &m_server;
    Prompter &m_prompter;
    const Lexicon &m_lexicon;
    Shell &m_shell;
    ProgramStarter &m_starter;
};

// Why the program file cannot be replaced by the program itself: its folder is not writable,
// or the file belongs to the system's package manager. Empty when it can.
QString selfUpdateBlocker(const QString &programFile);

// The name of the self-update copy and of the program, for this system ("kxa", "kx"; with
// ".exe" on Windows).
QString selfUpdateCopyName();
QString programFileName();
// The environment variable that tells the self-update copy which process to wait for.
QString parentProcessVariable();

// The running program's version: the version stamped into its file, else the one built in.
QString runningProgramVersion(const QString &programFile);
