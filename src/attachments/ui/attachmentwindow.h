#pragma once

#include "attachments/attachmentbinding.h"
#include "devices/liststatement.h"

#include <QDialog>
#include <QStringList>

struct AppContext;
class AttachmentStore;
class CaptionSet;
class GridLayoutKeeper;
class QAction;
class QLabel;
class QStandardItemModel;
class QTableView;

// The attachment window of one binding (Tdeviceatf for devices, Tprilohyzakaznikf for
// contacts): the files of one owner record, added, opened with their program and written back
// when changed, saved elsewhere, removed, and two filters that narrow the owner list. Created
// once per binding and shown modally (without a nested event loop) for an owner at a time.
class AttachmentWindow : public QDialog
{
    Q_OBJECT
public:
    AttachmentWindow(AppContext &context, AttachmentBinding binding, QWidget *parent = nullptr);

    AttachmentBinding binding() const { return m_binding; }
    // Shows the window for one owner (key at least 1). `ownerName` is what the caption names
    // for a contact (its firm); a device is named by its number.
    void openFor(qint64 owner, const QString &ownerName = QString());
    qint64 owner() const { return m_owner; }

    // The handlers of the pop-up menu, the double click and the title click.
    void addAttachments();
    void openCurrent();
    void saveCurrentAs();
    void removeCurrent();
    void removeAll();
    void filterByThisAttachment();
    void filterByAnyAttachment();
    void sortByColumn(int column);

    // Adds files for an owner (dropped on this window, or on the device card's picture) and
    // tells the person about each file that cannot be added; gives how many were added.
    int addFiles(qint64 owner, const QStringList &paths);

    QTableView *grid() const { return m_grid; }
    QString statusText() const;
    // The current row's key and stored name; 0 and empty without a current row.
    qint64 currentId() const;
    QString currentFileName() const;

signals:
    // The owner list is to show this statement (the device list or the address book).
    void ownerFilterChosen(AttachmentBinding binding, const ListStatement &statement);
    // The window was closed: the owner's indicators are to be read again.
    void closedFor(AttachmentBinding binding, qint64 owner);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildCaptions();
    void reload(qint64 keepId = 0);
    // What the list showed is no longer there: says so and reads the list again.
    void changedElsewhere();
    void showError(const std::exception_ptr &error);
    bool fitsTheDatabase(const QString &path, qint64 size);
    void askToKeepEdit(const QString &path, const QString &name);
    void bringToFront();
    void saveWindowSize();
    QString gridsIni() const;

    AppContext &m_ctx;
    AttachmentBinding m_binding;
    AttachmentStore &m_store;
    CaptionSet *m_captions = nullptr;
    QTableView *m_grid = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLabel *m_status = nullptr;
    GridLayoutKeeper *m_layout = nullptr;
    QString m_sortField;
    bool m_sortAscending = true;
    qint64 m_owner = 0;
    QString m_lastFolder;
};
