#pragma once

#include "reports/pagemodel.h"
#include "reports/ui/pagepainter.h"

#include <QMainWindow>
#include <memory>

class LanguageEngine;
class Lexicon;
class Prompter;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class ReportBuilder;
class Shell;

// The preview `Treportpreviewf`: the pages of one report with zoom (fit width, whole page,
// percent), page navigation, find, page set-up, print (the default printer directly, or
// through Qt's print dialog), export to PDF, XLSX, HTML, ODT, DOCX, RTF and PNG pages, and
// e-mail (a PDF handed to the user's mail program with the recipient and subject the caller
// set). Keys: PgUp/PgDn, Ctrl+P, Ctrl+F, Ctrl+plus/minus.
class ReportPreviewWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum class Zoom { FitWidth, FitPage, Percent };

    ReportPreviewWindow(Prompter &prompter, Shell &shell, const Lexicon &lexicon, LanguageEngine &languages,
                        QWidget *parent = nullptr);
    ~ReportPreviewWindow() override;

    // Builds the report with a progress bar and a cancel button, then shows the pages.
    // False when it was cancelled or failed (the failure was shown through the prompter).
    bool build(ReportBuilder &builder);
    void setPages(const PageModel &model);
    const PageModel &pages() const { return m_model; }

    // What the e-mail export fills in: the recipient (may be empty) and the subject.
    void setMail(const QString &recipient, const QString &subject);

    int currentPage() const { return m_page; }
    void showPage(int page);
    void setZoom(Zoom mode, int percent = 100);
    Zoom zoomMode() const { return m_zoomMode; }
    // The scale the page is drawn at: 1.0 is its true size.
    double scale() const;

    // Finds the next text (after the current match) that contains `needle`, from the current
    // page on and round to the start; shows its page. False (and a message) when none has it.
    bool findNext(const QString &needle);

    // Exports to `path` by its extension; errors go through the prompter.
    bool exportTo(const QString &path);
    // Asks for a file of the kind (pdf, xlsx, html, odt, docx, rtf, png), then exports.
    void exportAs(const QString &kind);
    // Writes a PDF into the temporary reports folder and starts the mail program with it.
    bool sendByMail();

    void printDirectly();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class PageView;
    void buildWindow();
    void updatePageControls();
    void layoutPage();
    void print(QPrinter &printer);
    void updateTitle();

    Prompter &m_prompter;
    Shell &m_shell;
    const Lexicon &m_lexicon;
    PageModel m_model;
    int m_page = 0;
    Zoom m_zoomMode = Zoom::FitWidth;
    int m_percent = 100;
    QString m_caption;
    QString m_recipient;
    QString m_subject;
    int m_matchPage = -1;
    int m_matchItem = -1;
    bool m_cancel = false;
    std::unique_ptr<QPrinter> m_printer;

    QScrollArea *m_scroll = nullptr;
    PageView *m_view = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLineEdit *m_findEdit = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancelButton = nullptr;
    LanguageEngine &m_languages;
};
