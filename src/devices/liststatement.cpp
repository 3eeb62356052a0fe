#include "devices/liststatement.h"

#include "db/sqlquery.h"

void ListStatement::applyTo(SqlQuery &query) const
{
    query.setSql(sql);
    for (const auto &p : textParameters)
        query.bindText(p.first, p.second);
}
