#pragma once

#include <QDialog>
#include <QList>

class Prompter;
class QListWidget;

// "výběr sloupců": the grid's columns as check boxes in display order. OK with no column
// checked warns and stays open.
class ColumnChooser : public QDialog
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString caption;
        bool visible = true;
    };

    ColumnChooser(Prompter &prompter, const QString &warningCaption, QWidget *parent = nullptr);

    void setColumns(const QList<Column> &columns);
    QList<Column> columns() const;
    QListWidget *list() const { return m_list; }

    void accept() override;

private:
    Prompter &m_prompter;
    QString m_warningCaption;
    QListWidget *m_list;
};
