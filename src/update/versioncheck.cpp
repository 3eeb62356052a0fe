/*
 * Runs one fetchNewestVersion on a low-priority worker thread and hands the result back to the
 * owner's thread as the checked signal. stop and the destructor interrupt the worker and wait for
 * it, and no signal is sent after that. versionCheckStatus turns a result into the status-bar
 * text.
 */
#include "update/versioncheck.h"

#include "base/lexicon.h"
#include "update/updatemessages.h"
#include "update/updateserver.h"

VersionCheck::VersionCheck(QObject *parent) : QObject(parent) {}

VersionCheck::~VersionCheck()
{
    stop();
}

void VersionCheck::start(const UpdateSettings &settings, const QString &languageCode,
                         const std::function<bool()> &internetConnected)
{
    // A second start while a check is running is ignored.
    if (isRunning())
        return;
    const QString language = serverLanguage(languageCode);
    QPointer<VersionCheck> self(this);
    // Everything the worker needs is captured by value, and the server object is built on the
    // worker thread itself.
    m_thread = QThread::create([settings, language, internetConnected, self] {
        UpdateServer server(settings);
        if (internetConnected)
            server.internetConnected = internetConnected;
        // The interruption request from stop serves as the cancel predicate, which runReply polls
        // every 100 ms.
        const auto interrupted = [] { return QThread::currentThread()->isInterruptionRequested(); };
        const NewVersion result = server.fetchNewestVersion(language, interrupted);
        if (interrupted() || !self)
            return;
        // Handed to the owner's thread; dropped if the owner is gone by then.
        QMetaObject::invokeMethod(self.data(), [self, result] {
            if (self)
                emit self->checked(result);
        }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("Tgetnovaverze"));
    // The thread object goes when its work is done.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // Clears the pointer when the thread object deletes itself after finishing, so isRunning and
    // stop never touch a freed object.
    connect(m_thread, &QObject::destroyed, this, [this](QObject *gone) {
        if (gone == m_thread)
            m_thread = nullptr;
    });
    m_thread->start(QThread::LowPriority);
}

bool VersionCheck::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void VersionCheck::stop()
{
    if (!m_thread)
        return;
    QThread *thread = m_thread;
    m_thread = nullptr;
    thread->requestInterruption();
    thread->wait();
    delete thread;
}

QString versionCheckStatus(const NewVersion &result, const QString &runningVersion, const Lexicon &lexicon)
{
    bool comparable = false;
    const int order = compareVersions(result.version, runningVersion, &comparable);
    // The error is checked first: a failed request gives message 283 whatever the version
    // comparison said.
    if (!result.error.isEmpty())
        return lexicon(UpdateMessage::CheckNotMade);
    // The server answered, but named no version that can be compared.
    if (!comparable)
        return lexicon(UpdateMessage::NoVersionInReply);
    if (order > 0)
        return lexicon(UpdateMessage::NewVersionExists) + QStringLiteral("...   ...") + lexicon(UpdateMessage::DetailsInHelpMenu);
    return lexicon(UpdateMessage::CurrentVersion);
}
