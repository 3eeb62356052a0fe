#pragma once

#include "base/jobprogress.h"

#include <QMetaObject>
#include <QPointer>

class QProgressBar;
class QPushButton;

// A download shown in a window's own progress bar, with a cancel button beside it that is
// seen only while a file comes. The bar counts in kibibytes so that large files fit.
class DownloadBarProgress : public JobProgress
{
public:
    DownloadBarProgress(QProgressBar *bar, QPushButton *cancel);
    ~DownloadBarProgress() override;

    void finish() override;

protected:
    void shown(bool changed) override;

private:
    QPointer<QProgressBar> m_bar;
    QPointer<QPushButton> m_cancel;
    QMetaObject::Connection m_cancelling;
};
