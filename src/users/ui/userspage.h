#pragma once

#include "base/ui/captionset.h"
#include "base/ui/gridlayoutkeeper.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class Database;
class LanguageEngine;
class UsersStore;
class Lexicon;
class Prompter;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The editor of the "uživatelé" settings page: the panel `userspanel` with the account fields
// and the add/update button, and below it the read-only grid `usersdbgrid` over the table
// users. The grid never shows a password, and the password field starts empty when a user is
// loaded; left empty, an update keeps the stored password.
class UsersPage : public QWidget
{
    Q_OBJECT
public:
    UsersPage(Database &db, Prompter &prompter, const Lexicon &lexicon, QWidget *parent = nullptr);
    ~UsersPage() override;

    // Captions in the current language (the Czech design texts where it has none).
    void applyCaptions(LanguageEngine &languages);

    // The page was shown: status text message 54 and a fresh list.
    void pageShown();
    // Re-reads the users list, keeping the current user selected where it still exists.
    void refresh();
    // Loads the current grid row into the editor (double click on the grid).
    void loadCurrentUser();
    // Adds the entered user or updates the loaded one.
    void addOrUpdateUser();
    // The newest login attempts, newest first, in a window of their own (open, not modal).
    QDialog *showLoginLog();
    static constexpr int loginLogLength = 500;
    // Cancels an edit: the editor goes back to entering a new user.
    void cancelEdit();
    // Clears the seven inputs.
    void clearEditor();

    // The userid of the selected grid row, 0 when none.
    qint32 currentUserId() const;
    bool selectUser(qint32 userid);

    QTableView *usersdbgrid() const { return m_grid; }

    // Keeps the grid's columns in grids.ini (section TForm1, grid usersdbgrid) by field name,
    // restores them now and offers "výběr sloupců" in the grid's pop-up menu.
    GridLayoutKeeper *keepLayoutIn(const QString &gridsIni);
    GridLayoutKeeper *layoutKeeper() const { return m_layout; }
    // The grid's fields as its layout knows them.
    static GridLayoutKeeper::Fields gridFields();
    QStandardItemModel *usersModel() const { return m_model; }

signals:
    void statusText(const QString &text);

private:
    void resetEditor();

    UsersStore &m_store;
    Prompter &m_prompter;
    const Lexicon &m_lexicon;
    QWidget *m_panel = nullptr;
    QLineEdit *m_usernamele = nullptr;
    QLineEdit *m_userpwle = nullptr;
    QLineEdit *m_firstnamele = nullptr;
    QLineEdit *m_lastnamele = nullptr;
    QLineEdit *m_phonele = nullptr;
    QLineEdit *m_emaille = nullptr;
    QComboBox *m_typecb = nullptr;
    QPushButton *m_adduserb = nullptr;
    QPushButton *m_stornouserb = nullptr;
    QPushButton *m_loginlogb = nullptr;
    QLabel *m_uzidl = nullptr;
    QTableView *m_grid = nullptr;
    QStandardItemModel *m_model = nullptr;
    QPointer<GridLayoutKeeper> m_layout;
    CaptionSet m_captions{QStringLiteral("TForm1")};
    QString m_addText;
    QString m_updateText;
    QStringList m_headers; // grid column titles, in column order
};
