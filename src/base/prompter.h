#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// Everything the program asks the person goes through this interface: message boxes, the
// input box and the file, folder and colour dialogs. The windows use the Qt implementation;
// tests use a scripted double that records what was shown and answers from a script.
class Prompter
{
public:
    // Message-box kinds: icon, buttons and default button follow from the kind.
    enum class Kind {
        Error,           // error icon, OK
        Warning,         // exclamation, OK
        Information,     // information icon, OK
        Question,        // question, Yes/No, Yes preselected
        CarefulQuestion, // question, Yes/No, No preselected (destructive actions)
        Plain,           // no icon, OK (system error texts)
    };
    enum class Answer { Ok, Yes, No };

    virtual ~Prompter() = default;

    virtual Answer message(Kind kind, const QString &caption, const QString &text) = 0;

    // A question answered by one of the caller's own buttons (texts with their "&" key), the
    // first one preselected: the index of the button pressed; nullopt when the box was closed
    // without one, which the caller takes as "back, do nothing".
    virtual std::optional<int> choose(const QString &caption, const QString &text, const QStringList &buttons) = 0;

    // Input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString &caption, const QString &prompt,
                                         const QString &value) = 0;

    // File dialogs; nullopt when cancelled. `filter` uses Qt's "Text (*.txt);;All (*)" form.
    virtual std::optional<QString> openFile(const QString &caption, const QString &folder,
                                            const QString &filter) = 0;
    // Several files at once; nullopt when cancelled. Without an own dialog for it, the
    // single-file one.
    virtual std::optional<QStringList> openFiles(const QString &caption, const QString &folder,
                                                 const QString &filter)
    {
        const std::optional<QString> one = openFile(caption, folder, filter);
        return one ? std::optional<QStringList>(QStringList{*one}) : std::nullopt;
    }
    virtual std::optional<QString> saveFile(const QString &caption, const QString &suggestedPath,
                                            const QString &filter) = 0;
    virtual std::optional<QString> folder(const QString &caption, const QString &start) = 0;

    // Colour dialog on colours in the settings layout 0x00BBGGRR; nullopt when cancelled.
    virtual std::optional<quint32> colour(const QString &caption, quint32 initial) = 0;

    // Convenience wrappers for the common kinds.
    void error(const QString &caption, const QString &text) { message(Kind::Error, caption, text); }
    void warning(const QString &caption, const QString &text) { message(Kind::Warning, caption, text); }
    void information(const QString &caption, const QString &text) { message(Kind::Information, caption, text); }
    // Callers go on unless the answer is No.
    bool ask(const QString &caption, const QString &text) { return message(Kind::Question, caption, text) != Answer::No; }
    bool askCarefully(const QString &caption, const QString &text) { return message(Kind::CarefulQuestion, caption, text) != Answer::No; }
};
