#include "reports/reportrequest.h"

#include "reports/reportdata.h"

QList<QPair<QString, DatasetSource>> ReportRequest::namedDatasets() const
{
    return {
        {QStringLiteral("devicesdataset"), devices},
        {QStringLiteral("devicedataset"), device},
        {QStringLiteral("adresarseznamdataset"), contacts},
        {QStringLiteral("adresardataset"), contact},
        {QStringLiteral("servicehistory"), history},
    };
}

void ReportRequest::fill(ReportData &data) const
{
    for (const auto &[name, source] : namedDatasets())
        data.setStatement(name, source.statement, source.parameters);
    data.setVariables(variables.firm, variables.address, variables.shop);
}
