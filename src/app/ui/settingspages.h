#pragma once

#include "base/ui/captionset.h"

#include <QList>
#include <QSet>
#include <QTabWidget>

struct AppContext;
class ColourSwatch;
class SettingsModel;
class QCheckBox;
class QBoxLayout;
class QComboBox;
class QLabel;

// The settings of the main window (`nastavenipc` on the page "nastavení"): one page each for
// the basic switches, the due colours, the field visibility, autocomplete, users, other and
// language. Controls carry the settings' control names, so they are bound to SettingsModel by
// objectName alone, including controls that other code puts on the users page. Every edit
// reaches the program's settings model at once, so the list, the card and new devices follow
// it without waiting for the close.
class SettingsPages : public QTabWidget
{
    Q_OBJECT
public:
    static constexpr auto windowName = "TForm1";

    explicit SettingsPages(AppContext &context, QWidget *parent = nullptr);

    // The "uživatelé" page: an empty container with a vertical layout for the users editor.
    QWidget *usersPage() const { return m_usersPage; }
    QComboBox *languageSelector() const { return m_languages; }

    // Every control that shows a setting, from the settings / back into them. store() also
    // records the current language as `currentlanguage`. load() also binds controls added
    // since construction (the users switch), so their edits reach the program's model too.
    void load(const SettingsModel &settings);
    void store(SettingsModel &settings) const;

    // Captions in the current language, the field page's headings (messages 141-143) included.
    void retranslate();
    // The language list again, after a language was created or edited.
    void refreshLanguages();

    // Handlers. chooseLanguage makes the language current, records it and says that the
    // change takes full effect after a restart; chooseLabelProgramFolder and chooseBackupFolder
    // ask for the label program's folder and for the folder of the automatic backups.
    void chooseLanguage(const QString &name);
    void chooseLabelProgramFolder();
    void chooseBackupFolder();

private:
    struct FieldRow
    {
        ColourSwatch *colour;
        QCheckBox *visible;
        QCheckBox *required; // null where the field has none
    };

    QWidget *page(const char *name, const QString &caption);
    ColourSwatch *swatch(const char *name);
    QCheckBox *checkBox(const char *name, const QString &caption);
    QLabel *label(const char *name, const QString &caption, QWidget *buddy);
    void buildBasic();
    void buildColours();
    void buildVisibility();
    void buildAutocomplete();
    void buildOther();
    void buildBackups(QBoxLayout *layout);
    void chooseFolderFor(const char *editName, const char *labelName);
    void buildLanguage();
    void selectCurrentLanguage();
    void bindControls();

    AppContext &m_context;
    CaptionSet m_captions;
    QWidget *m_usersPage = nullptr;
    QComboBox *m_languages = nullptr;
    QList<QLabel *> m_headings; // colour, visibility, required
    QList<FieldRow> m_fields;
    QSet<const QWidget *> m_bound; // controls whose edits already reach the settings model
};
