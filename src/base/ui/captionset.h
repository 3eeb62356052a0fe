#pragma once

#include <QList>
#include <QString>
#include <functional>

class LanguageEngine;
class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QObject;
class QTabWidget;
class QWidget;

// The translatable captions of one window. Each caption has a key
// "<window>.<objectName>.<property>", its Czech design text and the code that puts a text in
// place. apply() announces every key to the language engine (so a new language file lists it)
// and sets the current language's text, falling back to the Czech one.
class CaptionSet
{
public:
    using Setter = std::function<void(const QString &)>;

    explicit CaptionSet(const QString &window) : m_window(window) {}

    // A caption set that `owner` keeps and that applies itself again after every change of
    // the current language; the caller adds its captions and applies it once.
    static CaptionSet &following(QObject *owner, const QString &window, LanguageEngine &engine);
    QString window() const { return m_window; }

    void add(const QString &objectName, const QString &designText, Setter setter,
             const QString &property = QStringLiteral("text"));

    // Common cases. A label also names its buddy for screen readers (set the buddy first);
    // a check box or push button is named by its own text.
    void add(QAction *action, const QString &designText);
    void add(QMenu *menu, const QString &designText);
    void add(QAbstractButton *button, const QString &designText);
    void add(QLabel *label, const QString &designText);
    void add(QGroupBox *box, const QString &designText);
    void addTab(QTabWidget *tabs, QWidget *page, const QString &designText);
    // A name for screen readers and a tool tip where the control shows no text of its own.
    void addHint(QWidget *widget, const QString &designText);

    void apply(LanguageEngine &engine) const;
    // Puts every Czech design text in place, for a window shown before any language applies.
    void applyDesignTexts() const;

    // A caption without its access-letter marks: "&nové" -> "nové", "a && b" -> "a & b".
    static QString plain(const QString &caption);

private:
    struct Entry
    {
        QString key;
        QString designText;
        Setter set;
    };
    QString m_window;
    QList<Entry> m_entries;
};
