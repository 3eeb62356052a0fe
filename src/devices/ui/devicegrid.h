#pragma once

#include <functional>

#include "base/gridlayout.h"
#include "devices/devicelistexport.h"
#include "devices/liststatement.h"

#include <QTableView>

struct AppContext;
class JobProgress;
class DeviceListModel;
class QAction;
class GridLayoutKeeper;
class QuietRefresh;

// The device list grid DBGrid1: a read-only view of the devices of the current statement,
// every row painted in its due colour. A title click sorts by that column; moved and resized
// columns are kept in grids.ini at once. The window that holds the grid builds the menus and
// the status bar; it hears from the grid through the signals below.
class DeviceGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DeviceGrid(AppContext &context, QWidget *parent = nullptr);
    // Writes a layout change that is still waiting to be saved.
    ~DeviceGrid() override;

    DeviceListModel &listModel() const { return *m_model; }

    // Runs a statement (the current filter). A statement the database rejects shows its error
    // (message 0 "chyba" with the engine's text) and leaves the list empty; false then.
    bool setStatement(const ListStatement &statement);
    bool setStatement(const QString &statement) { return setStatement(ListStatement(statement)); }
    ListStatement statement() const;
    // Runs a statement and stays on the device that was current, else the first row
    // ("obnovit výchozí filtr").
    bool setStatementKeepingPosition(const ListStatement &statement);
    // Runs the current statement again, keeping the current device where it is still listed.
    bool refreshKeepingPosition();
    // Runs the current statement again for changes made elsewhere, keeping the current
    // device, the selected ones still listed and the scroll position.
    void refreshKeepingView();
    // A statement typed by the person: run once; when the engine refuses it, the DbError goes
    // to the caller and the list shows its previous statement again.
    void runTypedStatement(const QString &statement);

    // The key of the current row; 0 when the list is empty.
    qint64 currentDeviceNumber() const;
    // The keys of the selected rows, in list order.
    QList<qint64> selectedDeviceNumbers() const;
    // The due colour of the current row (0x00BBGGRR); white without rows.
    quint32 currentRowColour() const;
    // Moves to a device's row; false when it is not listed.
    bool selectDevice(qint64 deviceNumber);

    // "podle všeho": asks for the words and runs the search over every column of devices.
    void searchAllColumns();
    // The same search for words given (the search box); false when the statement failed.
    bool search(const QString &text);
    // While set, the list's statements (the first rows and the count) run under this watch:
    // it keeps the window answering and may stop them (the list is then left empty, without
    // an error, for the statement that follows). Null for none.
    void setStatementWatch(JobProgress *watch) { m_statementWatch = watch; }
    // Title click: sorts the current statement by the column's field.
    void sortByColumn(int logicalIndex);

    // The visible columns in display order (what the CSV export writes).
    QStringList visibleFields() const;
    // "výchozí šířka sloupců" and "výběr sloupců"; the window puts them into its pop-up menu.
    QAction *defaultWidthsAction() const { return m_defaultWidths; }
    QAction *chooseColumnsAction() const { return m_chooseColumns; }
    void setDefaultWidths();
    void chooseColumns();
    void applyColumns(const QList<GridLayout::Column> &columns);

    // The exports of the current list ("csv", "xml"): ask for the file through the prompter
    // and write it whole. The XML export reports an empty list with message 111.
    void exportCsv();
    void exportXml();
    // The same file with each device's service history inside its <device>.
    void exportXmlWithHistory();

    // Writes the status-bar text for the current row (kxsbinfo); nothing without rows.
    void updateStatus();
    // What the status bar adds about the device's next service after its day count (the plan
    // due first); given by the part of the program that knows it.
    void setStatusDetail(std::function<QString(qint64 deviceNumber)> detail) { m_statusDetail = std::move(detail); }
    // "zařízení v seznamu: N" once the list's rows are counted; empty until then.
    QString countText() const;

signals:
    void statusTextChanged(const QString &text);
    // The current device changed by a click or the Up/Down keys (key at least 1); the window
    // refreshes its attachments indicator.
    void currentDeviceFollowed(qint64 deviceNumber);
    // Double click: the open action.
    void openRequested();
    void progressChanged(int value, int maximum);
    // The list's count for the status bar changed (countText()).
    void countTextChanged(const QString &text);

public:
    // Writes the column layout to grids.ini now (the main window's close does).
    void saveLayout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool watchCancelled() const;
    JobProgress *m_statementWatch = nullptr;
    void followCurrentRow();
    std::optional<QString> askExportPath(const QString &suffix);
    void writeXmlExport(bool withHistory);
    void reportExport(const DeviceListExport::Outcome &outcome);
    QStringList allDeviceFields();

    AppContext &m_context;
    std::function<QString(qint64)> m_statusDetail;
    DeviceListModel *m_model;
    GridLayoutKeeper *m_layout = nullptr;
    QAction *m_defaultWidths;
    QAction *m_chooseColumns;
    // The count of the list is waiting in a queued step that runs after the paint.
    bool m_countQueued = false;
};
