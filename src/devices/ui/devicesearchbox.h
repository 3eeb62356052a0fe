#pragma once

#include "devices/liststatement.h"

#include <QWidget>

#include <memory>

struct AppContext;
class DeviceGrid;
class QLabel;
class QLineEdit;
class SearchDebounce;

// The search box above the device list: the list shows the all-columns search of what is
// typed a short moment after the last key (Enter at once); an emptied box (or Escape) brings
// back the list shown before the search.
class DeviceSearchBox : public QWidget
{
    Q_OBJECT
public:
    DeviceSearchBox(AppContext &context, DeviceGrid &grid, QWidget *parent = nullptr);
    ~DeviceSearchBox() override;

    QLineEdit *edit() const { return m_edit; }
    SearchDebounce &debounce() const { return *m_debounce; }

signals:
    // The list now shows a search (or again what it showed before one).
    void listChanged(bool searching);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run(const QString &text);
    void retranslate();

    AppContext &m_context;
    DeviceGrid &m_grid;
    QLabel *m_label;
    QLineEdit *m_edit;
    SearchDebounce *m_debounce;
    bool m_searching = false;
    class SearchWatch;
    std::unique_ptr<SearchWatch> m_watch; // of the search shown now (its count may still run)
    bool m_running = false;
    ListStatement m_before; // the list's statement before the search began
};
