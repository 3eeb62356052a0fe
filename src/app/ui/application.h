#pragma once

#include <QApplication>
#include <exception>

class Lexicon;
class Prompter;

// The program's application object. An exception that escapes an event handler ends up in
// the general error display here instead of ending the process: a message box with the
// error's text, caption message 0 "chyba", for database errors followed by ": " and the
// error's kind.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    // Where errors are shown; until set (or when reset with nullptrs) they go to stderr.
    void setErrorDisplay(Prompter *prompter, const Lexicon *lexicon);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows one caught error; also for start-up code that catches around a step.
    void showError(std::exception_ptr error);
    static void showError(Prompter &prompter, const Lexicon &lexicon, std::exception_ptr error);

private:
    Prompter *m_prompter = nullptr;
    const Lexicon *m_lexicon = nullptr;
};
