#include "base/download.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>
#include <memory>

namespace {
bool download(const QUrl &url, const QString &file, int timeoutMs)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Counts from the start and again after every piece of data: a stalled server ends it.
    request.setTransferTimeout(timeoutMs);

    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    bool written = true;
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray data = reply->readAll();
        if (written && out.write(data) != data.size())
            written = false;
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    const QByteArray rest = reply->readAll();
    if (written && !rest.isEmpty() && out.write(rest) != rest.size())
        written = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status outside 2xx after the redirects were followed (a 3xx without a usable target,
    // an error page) is a failure; 0 means a non-HTTP address.
    const bool statusOk = status == 0 || (status >= 200 && status < 300);
    if (reply->error() != QNetworkReply::NoError || !statusOk || !written) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
} // namespace

bool DownloadUrlToFile(const QString &url, const QString &file, int timeoutMs)
{
    // The network classes need an application object for their event loop.
    if (!QCoreApplication::instance())
        return false;
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.isRelative() || file.isEmpty())
        return false;
    try {
        return download(address, file, timeoutMs);
    } catch (...) {
        return false;
    }
}
