#pragma once

#include "base/prompter.h"

#include <QColor>

class QDialog;
class QWidget;

// The Prompter of the running program: Qt's message box, input box and file, folder and colour
// dialogs, each over the active window.
class QtPrompter : public Prompter
{
public:
    Answer message(Kind kind, const QString &caption, const QString &text) override;
    std::optional<int> choose(const QString &caption, const QString &text, const QStringList &buttons) override;
    std::optional<QString> input(const QString &caption, const QString &prompt,
                                 const QString &value) override;
    std::optional<QString> openFile(const QString &caption, const QString &folder,
                                    const QString &filter) override;
    std::optional<QStringList> openFiles(const QString &caption, const QString &folder,
                                         const QString &filter) override;
    std::optional<QString> saveFile(const QString &caption, const QString &suggestedPath,
                                    const QString &filter) override;
    std::optional<QString> folder(const QString &caption, const QString &start) override;
    std::optional<quint32> colour(const QString &caption, quint32 initial) override;

    // Colours as the settings keep them: 0x00BBGGRR, red in the low byte.
    static QColor fromSettingsColour(quint32 value);
    static quint32 toSettingsColour(const QColor &colour);

private:
    static QWidget *owner();
    static void fitTitle(QDialog &dialog);
};
