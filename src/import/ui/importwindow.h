#pragma once

#include "base/ui/captionset.h"
#include "import/csvtext.h"
#include "import/importstore.h"
#include "import/importtarget.h"

#include <QDialog>
#include <QList>
#include <QString>

struct AppContext;
class QAction;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableWidget;

// The import window (Timportf): a CSV file previewed in `csvsg`, its columns assigned to the
// target's fields in the mapping list `datavl`, and every line inserted as a new row. The
// caller says what it imports into and which fields it offers: the columns of its own list,
// in their current order, as field name and caption. Created once; the file, the separator
// and the quoted-fields switch stay from one use to the next.
class ImportWindow : public QDialog
{
    Q_OBJECT
public:
    struct FieldCaption
    {
        QString field;
        QString caption;
    };

    explicit ImportWindow(AppContext &context, QWidget *parent = nullptr);

    // The one way in: sets the target marker `importvaluel`, fills the mapping list with
    // `fields` in their order (those in `excluded` and the target's own excluded fields left
    // out), empties the preview and the status bar and shows the window modally.
    void openFor(ImportTarget target, const QList<FieldCaption> &fields, const QStringList &excluded = {});

    // Handlers, by their actions: "otevřít soubor csv", "provést import", the cancel button.
    void openFile();
    // A file named from outside (the program's command line): read with the separator its
    // first line suggests, nobody asked. False, the reason shown, when it cannot be read.
    bool loadFile(const QString &path);
    void runImport();
    void cancelImport();

    QString targetMarker() const;
    // The column a field is assigned to, as the preview numbers them; negative when none.
    int columnOf(const QString &field) const;
    bool isImporting() const { return m_importing; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    class ProgressAdapter;
    void build();
    void buildCaptions();
    void clearPreview();
    void showPreview();
    void offerColumns();
    void updateImportEnabled();
    QHash<QString, int> mapping() const;
    void setBusy(bool busy);
    // Reads the chosen file again; false (with the error box shown) when it cannot.
    bool readFile();
    // Takes `path` with `separator` (empty: the one the file suggests) and fills the preview;
    // the file before stays on failure.
    bool takeFile(const QString &path, const QString &separator);

    AppContext &m_ctx;
    CaptionSet m_captions{QStringLiteral("Timportf")};
    ImportTarget m_target = ImportTarget::Devices;
    QString m_path;
    QString m_separator = QStringLiteral(";");
    CsvText m_csv;
    bool m_importing = false;
    bool m_cancel = false;

    QAction *m_open = nullptr;
    QAction *m_import = nullptr;
    QAction *m_quoted = nullptr;
    QLabel *m_marker = nullptr;
    QTableWidget *m_preview = nullptr;
    QTableWidget *m_mappingList = nullptr;
    QList<QComboBox *> m_choices;
    QStatusBar *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
