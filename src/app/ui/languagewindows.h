#pragma once

#include "base/languagefile.h"
#include "base/ui/captionset.h"

#include <QDialog>

struct AppContext;
class QLineEdit;
class QTableWidget;

// Edits the current language: one row per message number and per window caption key, with
// the Czech text and the translation (editable). Saving writes the language's .lng file
// through the language engine. Opened with open()/show(); tests call the handlers directly.
class LanguageEditorDialog : public QDialog
{
    Q_OBJECT
public:
    enum Column { KeyColumn, CzechColumn, TranslationColumn };

    explicit LanguageEditorDialog(AppContext &context, QWidget *parent = nullptr);

    // Fills the table from the current language's file. False, with the reason shown through
    // the Prompter, when the file cannot be read; the design language has no file to edit.
    bool load();
    // The "uložit" handler: false, with the reason shown, when the file could not be written;
    // the dialog then stays open with the edits in place.
    bool save();

    QTableWidget *table() const { return m_table; }
    QString filePath() const { return m_path; }

private:
    AppContext &m_context;
    CaptionSet m_captions;
    QTableWidget *m_table;
    QString m_path;
    LanguageFile m_file;
};

// Starts a new language file from the design language: asks for the language's name and
// its two-letter ISO 639 code.
class LanguageCreatorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LanguageCreatorDialog(AppContext &context, QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *codeEdit() const { return m_code; }

    // The "vytvořit" handler: creates the file and closes the dialog; on an error shows it
    // through the Prompter and stays open.
    bool create();

private:
    AppContext &m_context;
    CaptionSet m_captions;
    QLineEdit *m_name;
    QLineEdit *m_code;
};
