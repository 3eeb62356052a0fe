#pragma once

#include "base/ui/captionset.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

struct AppContext;
class LanguageCreatorDialog;
class LanguageEditorDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class SettingsPages;

// The main window (`TForm1`): the menu bar `kxAMmB` and tool bar `kxActionToolBar` over the
// page control `pc1` (device list, settings, SQL page), the progress bar `pb1` and the status
// bar `sb1`. It needs no open connection to be built. Actions whose feature lives elsewhere
// start disabled; that code finds them with action() and enables and connects them.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(AppContext &context, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Any entry of the menu by its objectName ("novezarizenia", "kxexport", "wwwa", ...),
    // sub-menu headings included (their menu action); null for an unknown name.
    QAction *action(const QString &objectName) const;
    QMenu *filterMenu() const { return m_filterMenu; }   // `filtrya`; starts with a separator
    QMenu *reportsMenu() const { return m_reportsMenu; } // `reportsa`

    QTabWidget *pageControl() const { return m_pages; } // `pc1`
    SettingsPages *settingsPages() const { return m_settings; }
    QWidget *devicePage() const { return m_devicePage; } // `devicests`, vertical layout, empty
    QWidget *sqlPage() const { return m_sqlPage; }       // `sqlts`, vertical layout, empty
    QProgressBar *progressBar() const { return m_progress; }
    // The cancel button beside the progress bar, hidden until a download shows it.
    QPushButton *progressCancelButton() const { return m_progressCancel; }

    void setStatusText(const QString &text);
    // The caption of the filter the device list shows (empty for a typed statement or search).
    void setFilterName(const QString &name);
    QString filterName() const;
    QString statusText() const;
    // The device list's count, beside the filter's caption (empty while it is being counted).
    void setListCount(const QString &text);
    QString listCount() const;

    // The caption: message 102, and with a database " - " + message 146 + " " + its name.
    void setDatabaseCaption(const QString &database);

    bool isSqlPageShown() const;
    void setSqlPageShown(bool shown);

    // The maker's web page for the current language: the Czech site for cs and sk.
    QString webAddress() const;

    // Captions, caption, web action and headings in the current language; runs by itself
    // after every change of language.
    void retranslate();

    // Handlers of the actions this window carries out itself.
    void closeProgram();
    void toggleSqlPage();
    LanguageEditorDialog *editLanguage();   // null when there is nothing to edit
    LanguageCreatorDialog *createLanguage();
    void showAbout();
    void openWebSite();

signals:
    // Every close, by the window manager or by "konec", passes here first; the start-up code
    // connects what is to be written and stopped then.
    void aboutToCloseWindow();
    // After the window became visible and its show steps ran (not on restore from minimised).
    void windowShown();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QMenu *addMenu(QWidget *owner, const char *name, const QString &caption);
    QAction *addEntry(QMenu *menu, const char *name, const QString &caption,
                      const char *icon = nullptr);
    void buildMenus();
    void buildToolBar();
    void buildPages();
    void updateCaption();
    void updateWebAction();

    AppContext &m_context;
    CaptionSet m_captions;
    QHash<QString, QAction *> m_actions;
    QMenu *m_filterMenu = nullptr;
    QMenu *m_reportsMenu = nullptr;
    QTabWidget *m_pages = nullptr;
    SettingsPages *m_settings = nullptr;
    QWidget *m_devicePage = nullptr;
    QWidget *m_setupPage = nullptr;
    QWidget *m_sqlPage = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_progressCancel = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_filterName = nullptr;
    QLabel *m_listCount = nullptr;
    QString m_database;
    QString m_czechOnlyNote;
    bool m_centred = false;
    QPointer<LanguageEditorDialog> m_editor;
    QPointer<LanguageCreatorDialog> m_creator;
};
