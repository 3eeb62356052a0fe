#pragma once

#include "base/prompter.h"

#include <QList>
#include <QString>
#include <QVariant>

// The test double of Prompter: records every question the program asks and answers from a
// script. A question that the test did not script fails the test (QFAIL-like: it is recorded
// in `unexpected` and answered with the safe No/cancel), so nothing is asked by accident.
class ScriptedPrompter : public Prompter
{
public:
    enum class Call { Message, Choice, Input, OpenFile, SaveFile, Folder, Colour };

    struct Shown
    {
        Call call = Call::Message;
        Kind kind = Kind::Information;
        QString caption;
        QString text;
        QStringList buttons; // choose(): the buttons offered
    };

    // Scripted answers are taken in order, one per call. For message(): an Answer; for input
    // and the file dialogs: a QString, or an invalid QVariant for cancel; for colour: a quint32.
    void expectMessage(Answer answer = Answer::Ok) { m_script << QVariant::fromValue(int(answer)); m_kinds << Call::Message; }
    // For choose(): the index of the button to press, or an invalid QVariant for closing the box.
    void expectChoice(const QVariant &index) { m_script << index; m_kinds << Call::Choice; }
    void expectInput(const QVariant &value) { m_script << value; m_kinds << Call::Input; }
    void expectOpenFile(const QVariant &path) { m_script << path; m_kinds << Call::OpenFile; }
    void expectSaveFile(const QVariant &path) { m_script << path; m_kinds << Call::SaveFile; }
    void expectFolder(const QVariant &path) { m_script << path; m_kinds << Call::Folder; }
    void expectColour(const QVariant &colour) { m_script << colour; m_kinds << Call::Colour; }

    // Answer every message box with OK/Yes without scripting each one.
    void setAnswerAllMessages(bool on, Answer answer = Answer::Ok) { m_answerAll = on; m_answerAllWith = answer; }

    Answer message(Kind kind, const QString &caption, const QString &text) override;
    std::optional<int> choose(const QString &caption, const QString &text, const QStringList &buttons) override;
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &value) override;
    std::optional<QString> openFile(const QString &caption, const QString &folder, const QString &filter) override;
    // Scripted with expectOpenFile: a QStringList (or one QString) of the chosen files.
    std::optional<QStringList> openFiles(const QString &caption, const QString &folder, const QString &filter) override;
    std::optional<QString> saveFile(const QString &caption, const QString &suggestedPath, const QString &filter) override;
    std::optional<QString> folder(const QString &caption, const QString &start) override;
    std::optional<quint32> colour(const QString &caption, quint32 initial) override;

    const QList<Shown> &shown() const { return m_shown; }
    QList<Shown> messages() const;
    // The texts of the calls nobody scripted. Each such call has already failed the running
    // test where it was asked.
    const QStringList &unexpected() const { return m_unexpected; }
    bool scriptDone() const { return m_script.isEmpty(); }
    void clear() { m_shown.clear(); m_unexpected.clear(); m_script.clear(); m_kinds.clear(); }

private:
    bool take(Call call, const QString &text, QVariant *answer);

    QList<QVariant> m_script;
    QList<Call> m_kinds;
    QList<Shown> m_shown;
    QStringList m_unexpected;
    bool m_answerAll = false;
    Answer m_answerAllWith = Answer::Ok;
};
