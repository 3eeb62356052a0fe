#pragma once

#include "base/prompter.h"

#include <QTextStream>

// The prompter of the headless commands: messages go to the error stream, questions are
// answered No and dialogs cancelled, so a script never waits for a person.
class ConsolePrompter : public Prompter
{
public:
    explicit ConsolePrompter(QTextStream &err) : m_err(err) {}

    Answer message(Kind kind, const QString &caption, const QString &text) override;
    std::optional<int> choose(const QString &, const QString &, const QStringList &) override { return std::nullopt; }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> saveFile(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> folder(const QString &, const QString &) override { return std::nullopt; }
    std::optional<quint32> colour(const QString &, quint32) override { return std::nullopt; }

private:
    QTextStream &m_err;
};
