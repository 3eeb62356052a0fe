#pragma once

#include "devices/duelist.h"

#include <QDate>
#include <QDateTime>
#include <QWidget>
#include <functional>

struct AppContext;
class QChart;
class QChartView;
class QLabel;

// The due dashboard: a bar per week for the next twelve weeks and one for the overdue devices,
// each stacked from its devices in the colours the device list paints them. It reads when it comes into view and again whenever
// devices change while it is in view (a hidden page reads once it is shown again), so the
// program's start does not count a large registry for a page nobody looks at; a click on a bar
// asks for the list of that week's devices.
class DueDashboard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int weekCount = 12;

    explicit DueDashboard(AppContext &context, QWidget *parent = nullptr);

    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Reads the devices and redraws the chart.
    void refresh();
    const DueList::WeekCounts &counts() const { return m_counts; }
    QChartView *chartView() const { return m_view; }

    // Bar 0 is the overdue bar, bar 1 + n the week n. Emits weekChosen with its statement.
    void chooseBar(int bar);

signals:
    void weekChosen(const QString &statement);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    QDate today() const { return now().date(); }

    AppContext &m_ctx;
    std::function<QDateTime()> m_clock;
    QChartView *m_view = nullptr;
    QLabel *m_summary = nullptr;
    DueList::WeekCounts m_counts;
    // Devices changed (or nothing read yet) since the last refresh.
    bool m_stale = true;
};
