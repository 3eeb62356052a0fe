/*
 * Talks to the update server over Qt's network classes. Each public method checks the address,
 * builds its request through requestFor, creates a network manager of its own and drives the reply
 * to its end in runReply's private event loop, so nothing here outlives the call.
 * fetchNewestVersion gathers a small reply and parses it, sendLog posts a form and ignores the
 * outcome, and download streams into a file with a size limit, progress and cancelling. All three
 * require a QCoreApplication to exist.
 */
#include "update/updateserver.h"
#include "base/jobprogress.h"

#include "base/filefailure.h"
#include "base/systeminfo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <memory>

namespace {

QNetworkRequest requestFor(const QString &url, int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    // Redirects are followed, but not from https down to http; the transfer timeout ends the reply
    // after timeoutMs without data.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    return request;
}

// Runs the reply to its end, calling `onData` with every piece that arrives; false from
// `onData`, a yes from `cancelled` or the overall limit aborts it. Returns the error text,
// empty on success; `failure` (when given) tells which kind of failure it was.
QString runReply(QNetworkReply *reply, const std::function<bool(const QByteArray &)> &onData,
                 const UpdateServer::Cancelled &cancelled, QString *abortReason, int overallLimitMs = 0,
                 UpdateServer::Failure *failure = nullptr)
{
    using Failure = UpdateServer::Failure;
    // Keeps only the first kind recorded, so a TooLarge or Disk that download's onData has already
    // set is not overwritten by the abort that follows.
    const auto said = [failure](Failure kind) {
        if (failure && *failure == Failure::None)
            *failure = kind;
    };
    QEventLoop loop;
    // Pieces are handed on as they arrive so the caller can count bytes and stop early; abort then
    // ends the reply, and finished quits the loop.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray data = reply->readAll();
        if (onData && !onData(data))
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    if (cancelled) {
        // The cancel predicate is polled every 100 ms. The empty check keeps an earlier reason,
        // which download's onData writes into this same string.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cancelled() && abortReason->isEmpty()) {
                *abortReason = QStringLiteral("cancelled");
                said(Failure::Cancelled);
                reply->abort();
            }
        });
        poll.start(100);
    }
    QTimer overall;
    if (overallLimitMs > 0) {
        overall.setSingleShot(true);
        QObject::connect(&overall, &QTimer::timeout, &loop, [&] {
            if (abortReason->isEmpty()) {
                *abortReason = QStringLiteral("no end after %1 s").arg(overallLimitMs / 1000);
                said(Failure::TimedOut);
            }
            // Aborts even when a reason is already set; only the reason and kind are left as they
            // were.
            reply->abort();
        });
        overall.start(overallLimitMs);
    }
    // A reply that has already finished will not send finished again, so the loop would not be
    // quit.
    if (!reply->isFinished())
        loop.exec();
    // Data still buffered after the end goes through onData too, and a refusal there counts as
    // "refused".
    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    if (!rest.isEmpty() && onData && !onData(rest) && abortReason->isEmpty())
        *abortReason = QStringLiteral("refused");
    // The recorded reason wins over the network error, since the abort itself leaves an
    // operation-cancelled error on the reply.
    if (!abortReason->isEmpty())
        return *abortReason;
    if (reply->error() != QNetworkReply::NoError) {
        // The transfer timeout (no data for a while) ends the reply as cancelled.
        said(reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError
                 ? Failure::TimedOut
                 : Failure::Unreachable);
        return reply->errorString();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 (no HTTP status) passes. A 404, for example, yields "HTTP 404" with its reason
    // phrase, as Unreachable.
    if (status != 0 && (status < 200 || status >= 300)) {
        said(Failure::Unreachable);
        return QStringLiteral("HTTP %1 %2").arg(status).arg(
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    return {};
}

bool validAddress(const QString &url)
{
    // Strict parsing rejects malformed addresses, and a relative one such as "kx/" has no host to
    // ask.
    const QUrl address(url, QUrl::StrictMode);
    return address.isValid() && !address.isRelative();
}

} // namespace

UpdateServer::UpdateServer(const UpdateSettings &settings)
    : internetConnected([] { return IsInternetConnected(); }), m_settings(settings)
{
}

NewVersion UpdateServer::fetchNewestVersion(const QString &language, const Cancelled &cancelled) const
{
    NewVersion empty;
    // Offline gives the empty record with no error text.
    if (internetConnected && !internetConnected())
        return empty;
    const QString url = m_settings.versionUrl(language);
    if (!validAddress(url) || !QCoreApplication::instance()) {
        empty.error = QStringLiteral("invalid address: ") + url;
        return empty;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request = requestFor(url, timeoutMs);
    request.setRawHeader("Accept", "*/*");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QByteArray body;
    QString abortReason;
    const QString error = runReply(reply.get(), [&](const QByteArray &data) {
        body += data;
        // Past 1 MiB the reply is aborted, and the error is then the reply's own cancel text,
        // because no reason is set here.
        return body.size() <= 1024 * 1024; // a version reply is small
    }, cancelled, &abortReason);
    if (!error.isEmpty()) {
        empty.error = error;
        return empty;
    }
    return NewVersion::fromReply(body);
}

void UpdateServer::sendLog(const QString &company, const QString &version) const
{
    const QString url = m_settings.logUrl();
    if (!validAddress(url) || !QCoreApplication::instance())
        return;
    QNetworkAccessManager manager;
    // The log waits for at most 10 s of silence, even if timeoutMs is longer.
    QNetworkRequest request = requestFor(url, qMin(timeoutMs, 10000));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray form = "klic=" + QUrl::toPercentEncoding(company) + "&verze=" + QUrl::toPercentEncoding(version);
    std::unique_ptr<QNetworkReply> reply(manager.post(request, form));
    QString abortReason;
    // No cancel predicate and no overall limit; whatever runReply returns is dropped.
    runReply(reply.get(), {}, {}, &abortReason);
}

bool UpdateServer::download(const QString &url, const QString &file, qint64 maxSize, JobProgress *progress,
                            QString *error, Failure *failure) const
{
    // Passed to runReply as its failure output as well, so the first cause of the failure is the
    // one reported.
    Failure kind = Failure::None;
    const auto fail = [&](Failure why, const QString &text) {
        if (error)
            *error = text;
        if (failure)
            *failure = kind == Failure::None ? why : kind;
        return false;
    };
    if (!validAddress(url) || !QCoreApplication::instance())
        return fail(Failure::Unreachable, QStringLiteral("invalid address: ") + url);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(Failure::Disk, fileFailureText(file, fileFailureOf(errno), out.errorString()));
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(requestFor(url, timeoutMs)));
    qint64 received = 0;
    QString abortReason;
    Cancelled cancelled;
    if (progress) {
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                         [&](qint64 done, qint64 total) { progress->advance(done, qMax<qint64>(total, 0)); });
        cancelled = [progress] { return progress->cancelRequested(); };
    }
    const QString failed = runReply(reply.get(), [&](const QByteArray &data) {
        received += data.size();
        if (maxSize >= 0 && received > maxSize) {
            abortReason = QStringLiteral("more than %1 bytes").arg(maxSize);
            kind = Failure::TooLarge;
            return false;
        }
        // Flushing after each piece brings a full disk to light at once, not at close.
        if (out.write(data) != data.size() || !out.flush()) {
            abortReason = fileFailureText(file, fileFailureOf(errno), out.errorString());
            kind = Failure::Disk;
            return false;
        }
        return true;
    }, cancelled, &abortReason, overallLimitMs, &kind);
    out.close();
    if (!failed.isEmpty()) {
        // A partial file never remains after a failure.
        QFile::remove(file);
        // Disk texts already name the file; the other failures are prefixed with the address.
        return fail(Failure::Unreachable, kind == Failure::Disk ? failed : url + QStringLiteral(": ") + failed);
    }
    return true;
}
