#include "devices/ui/devicesearchbox.h"

#include "base/appcontext.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "devices/searchdebounce.h"
#include "devices/ui/devicegrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {
constexpr int searchCaption = 103; // "vyhledat"
} // namespace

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

void DeviceSearchBox::run(const QString &text)
{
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
    m_grid.search(text);
    emit listChanged(true);
}
