#include "devices/ui/devicesearchbox.h"

#include "base/appcontext.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "devices/searchdebounce.h"
#include "devices/ui/devicegrid.h"
#include "base/jobprogress.h"
#include "base/ui/eventfence.h"

#include <QElapsedTimer>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int searchCaption = 103; // "vyhledat"
constexpr int answerEveryMs = 30;
} // namespace

// The watch over one search's statements: while the engine works, keys typed into the box
// still arrive (and nothing else), and the next text cancels the search still running.
class DeviceSearchBox::SearchWatch : public JobProgress
{
public:
    explicit SearchWatch(QLineEdit *edit) : m_edit(edit) {}

    void keepAlive() override
    {
        if (m_clock.isValid() && m_clock.elapsed() < answerEveryMs)
            return;
        m_clock.start();
        EventFence fence(m_edit);
        fence.pump(true, answerEveryMs / 2);
    }

protected:
    void shown(bool) override {}

private:
    QLineEdit *m_edit;
    QElapsedTimer m_clock;
};

DeviceSearchBox::DeviceSearchBox(AppContext &context, DeviceGrid &grid, QWidget *parent)
    : QWidget(parent), m_context(context), m_grid(grid), m_debounce(new SearchDebounce(this))
{
    setObjectName(QStringLiteral("hledanipanel"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("hledanile"));
    m_edit->setClearButtonEnabled(true);
    m_label->setBuddy(m_edit);
    layout->addWidget(m_label);
    layout->addWidget(m_edit, 1);
    retranslate();
    connect(&context.languages, &LanguageEngine::currentLanguageChanged, this, &DeviceSearchBox::retranslate);

    // A search still running is stopped by the next text.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (m_watch)
            m_watch->requestCancel();
    });
    connect(m_edit, &QLineEdit::textChanged, m_debounce, &SearchDebounce::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, m_debounce, &SearchDebounce::flush);
    connect(m_debounce, &SearchDebounce::searchRequested, this, &DeviceSearchBox::run);
    m_edit->installEventFilter(this);
}

void DeviceSearchBox::retranslate()
{
    const QString caption = m_context.lexicon(searchCaption);
    m_label->setText(caption + u':');
    m_edit->setAccessibleName(caption);
    m_edit->setPlaceholderText(m_context.lexicon(26)); // "více výrazů oddělit mezerou"
}

bool DeviceSearchBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !m_edit->text().isEmpty()) {
        m_edit->clear();
        m_debounce->flush();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

DeviceSearchBox::~DeviceSearchBox()
{
    if (m_watch)
        m_grid.setStatementWatch(nullptr);
}

void DeviceSearchBox::run(const QString &text)
{
    if (m_running) {
        // Asked again (Enter) while the engine still works on the last search: that one
        // stops, and this text is searched once it has.
        m_watch->requestCancel();
        m_debounce->textChanged(text);
        return;
    }
    // The list before the search is never stopped: it is what Escape brings back.
    m_grid.setStatementWatch(nullptr);
    m_watch.reset();
    if (text.isEmpty()) {
        if (!m_searching)
            return;
        m_searching = false;
        m_grid.setStatementKeepingPosition(m_before);
        emit listChanged(false);
        return;
    }
    if (!m_searching)
        m_before = m_grid.statement();
    m_searching = true;
    m_watch = std::make_unique<SearchWatch>(m_edit);
    m_grid.setStatementWatch(m_watch.get());
    m_running = true;
    m_grid.search(text);
    m_running = false;
    emit listChanged(true);
}
