#pragma once

#include <QObject>

struct AppContext;
class DeviceCardWindow;
class DeviceGrid;
class MainWindow;
class PlansPage;
class QAction;
class ReadingDialog;
class ServiceDialog;

// Service plans in the main window: the card's page of plans and meters, and in the device
// list's pop-up menu the quick meter reading (Ctrl+M) and recording a service for the current
// device.
class PlanActions : public QObject
{
    Q_OBJECT
public:
    PlanActions(AppContext &context, MainWindow &window, DeviceGrid &grid, DeviceCardWindow &card,
                QObject *parent = nullptr);

    PlansPage *page() const { return m_page; }
    ReadingDialog *readingDialog() const { return m_reading; }
    ServiceDialog *serviceDialog() const { return m_service; }
    QAction *readingAction() const { return m_readingAction; }
    QAction *serviceAction() const { return m_serviceAction; }

private:
    PlansPage *m_page = nullptr;
    ReadingDialog *m_reading = nullptr;
    ServiceDialog *m_service = nullptr;
    QAction *m_readingAction = nullptr;
    QAction *m_serviceAction = nullptr;
};
