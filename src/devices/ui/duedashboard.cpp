/*
 * Shows as stacked bars how many devices fall due, as overdue and in each of the next weekCount
 * weeks, split by the colours the device list paints them, with the overdue count as a text line
 * above. refresh reads the counts and builds a new chart. A device change or a switched database
 * calls it at once while the page is visible, and otherwise marks it stale for showEvent to
 * redraw. Clicking a bar emits weekChosen with a statement for that bar's span.
 */
#include "devices/ui/duedashboard.h"
#include "base/messagenumbers.h"

#include "base/appcontext.h"
#include "base/lexicon.h"
#include "base/prompter.h"
#include "base/ui/readablechart.h"
#include "db/database.h"
#include "db/dberror.h"
#include "devices/devicestore.h"
#include "devices/duecolour.h"
#include "devices/servicehistorystore.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QSet>
#include <QShowEvent>
#include <QStackedBarSeries>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {
// Unpacks 0x00BBGGRR the same way as the list's delegate, so the bars match the row colours.
QColor fromSetting(quint32 bgr)
{
    return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}
} // namespace

DueDashboard::DueDashboard(AppContext &context, QWidget *parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("duedashboard"));
    auto *layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("duesummary"));
    layout->addWidget(m_summary);
    m_view = new QChartView(this);
    m_view->setObjectName(QStringLiteral("duechart"));
    m_view->setAccessibleName(m_ctx.lexicon.text(HistoryMessage::DevicesDue));
    m_view->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(m_view, 1);
    // A hidden page only notes the change and reads when it is shown again.
    const auto refreshWhenSeen = [this] {
        if (isVisible())
            refresh();
        else
            m_stale = true;
    };
    connect(&DeviceStore::of(m_ctx.db), &DeviceStore::devicesChanged, this, refreshWhenSeen);
    // Another database opened from the program: its devices, not the old ones, read once the
    // step that switched has finished (as the list does).
    connect(&m_ctx.db, &Database::databaseSwitched, this, [this, refreshWhenSeen] {
        // Deferred to the next event-loop turn, and skipped when no database is open by then.
        QTimer::singleShot(0, this, [this, refreshWhenSeen] {
            if (m_ctx.db.isOpen())
                refreshWhenSeen();
        });
    });
}

void DueDashboard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

void DueDashboard::refresh()
{
    m_stale = false;
    const QDateTime moment = now();
    const DueColours colours = DueColours::fromSettings(m_ctx.settings);
    QList<QMap<quint32, int>> bars;
    try {
        bars = DueList::countDueByColour(m_ctx.db, moment, weekCount, colours);
    } catch (const DbError &) {
        // A failed read draws every bar empty: weekCount + 1 empty maps, so the loops below can
        // still index each bar.
        bars = QList<QMap<quint32, int>>(weekCount + 1);
    }
    m_counts = DueList::WeekCounts{0, QList<int>(weekCount, 0)};
    // Bar 0 holds overdue devices and bar n the nth week; each bar's total is the sum over its
    // colours, so {red: 3, green: 2} gives 5.
    for (int bar = 0; bar <= weekCount; ++bar) {
        int sum = 0;
        for (const int n : bars[bar])
            sum += n;
        (bar == 0 ? m_counts.overdue : m_counts.weeks[bar - 1]) = sum;
    }
    const Lexicon &lex = m_ctx.lexicon;
    QStringList categories{lex.text(HistoryMessage::Overdue)};
    for (int week = 1; week <= weekCount; ++week)
        categories << QStringLiteral("%1 %2").arg(lex.text(HistoryMessage::Week)).arg(week);
    // One set per list colour, stacked: each bar shows its devices in the colours the list
    // paints them, from the most urgent colour at the bottom.
    QList<quint32> order(colours.due.begin(), colours.due.end());
    // Due colours come first, then the other states. A colour shared by two states gets only one
    // set through drawn, and a colour with no devices in any bar gets no set.
    order << colours.decommissioned << colours.noCycle << colours.inactive;
    auto *series = new QStackedBarSeries;
    int highest = 0;
    QSet<quint32> drawn;
    for (const quint32 colour : order) {
        if (drawn.contains(colour))
            continue;
        drawn.insert(colour);
        QList<qreal> values;
        bool any = false;
        for (int bar = 0; bar <= weekCount; ++bar) {
            values << bars[bar].value(colour);
            any = any || values.last() > 0;
        }
        if (!any)
            continue;
        auto *set = new QBarSet(QString());
        set->append(values);
        set->setColor(fromSetting(colour));
        set->setBorderColor(Qt::darkGray);
        series->append(set);
    }
    // The highest bar total scales the count axis.
    for (int bar = 0; bar <= weekCount; ++bar)
        highest = qMax(highest, bar == 0 ? m_counts.overdue : m_counts.weeks[bar - 1]);
    connect(series, &QStackedBarSeries::clicked, this, [this](int index, QBarSet *) { chooseBar(index); });

    auto *chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    ReadableChart::countAxis(y, highest);
    chart->addAxis(y, Qt::AlignLeft);
    ReadableChart::fitCategoryLabels(x, categories, m_view->width() - 60);
    series->attachAxis(y);
    // setChart releases the old chart rather than deleting it, so it is deleted here once the view
    // holds the new one.
    QChart *old = m_view->chart();
    m_view->setChart(chart);
    delete old;
    m_summary->setText(QStringLiteral("%1: %2").arg(lex.text(HistoryMessage::Overdue)).arg(m_counts.overdue));
}

void DueDashboard::chooseBar(int bar)
{
    const QDate day = today();
    // Bar 0 passes an empty start date; bar n spans today + 7(n-1) to today + 7n days, so bar 2
    // covers days 7 to 14. Any index outside 0..weekCount emits nothing.
    if (bar == 0)
        emit weekChosen(DueList::weekStatement(m_ctx.db.dialect(), QDate(), day, day));
    else if (bar >= 1 && bar <= weekCount)
        emit weekChosen(DueList::weekStatement(m_ctx.db.dialect(), day.addDays((bar - 1) * 7), day.addDays(bar * 7), day));
}
