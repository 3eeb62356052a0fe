#pragma once

#include "base/languagefile.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Lexicon;
class QTranslator;

// Chooses the language the program speaks. It knows the languages whose `.lng` files lie in the
// language folder plus the design language Czech, which is compiled in and needs no file.
// Making a language current pushes its message translations into the Lexicon and keeps its
// caption translations for the windows, and switches Qt's own texts (the buttons of message
// boxes, the file and colour dialogs) to the same language where Qt ships a translation for
// it. No widgets here: the selector, editor and creator
// windows sit on top of this class.
class LanguageEngine : public QObject
{
    Q_OBJECT
public:
    struct Language
    {
        QString name;
        QString code;
        QString filePath; // empty for the design language
    };

    static QString designName() { return QStringLiteral("Czech"); }
    static QString designCode() { return QStringLiteral("cs"); }

    // `folder` is the language folder (setup/lng/ under the program home); it is scanned now.
    LanguageEngine(const QString &folder, Lexicon &lexicon, QObject *parent = nullptr);
    ~LanguageEngine() override;

    QString folder() const { return m_folder; }

    // Reads the folder again. Files that cannot be read are left out and listed in problems().
    void rescan();
    // The design language first, then the languages found, by name.
    QList<Language> languages() const;
    QStringList problems() const { return m_problems; }

    // A language by name or ISO 639 code, without regard to case; names are tried first.
    bool find(const QString &nameOrCode, Language *out = nullptr) const;
    // The file of a language by name or code; empty for none and for the design language.
    QString fileOf(const QString &nameOrCode) const;

    // Makes a language current. A name or code that matches no file, or a file that cannot be
    // read any more, leaves the design language current and gives false with lastError() set.
    // currentLanguageChanged() follows every call.
    bool setCurrent(const QString &nameOrCode);
    QString currentName() const { return m_current.name; }
    QString currentCode() const { return m_current.code; }
    bool isDesignCurrent() const { return m_current.filePath.isEmpty(); }
    QString lastError() const { return m_lastError; }

    // The caption for `key` ("<window class>.<objectName>.<property>") in the current language;
    // `designText` when the language has none.
    QString caption(const QString &key, const QString &designText) const;

    // Captions that windows announce with their design texts, so that a new language file
    // starts with all of them.
    void registerCaption(const QString &key, const QString &designText);
    QMap<QString, QString> knownCaptions() const { return m_knownCaptions; }

    // Writes a new language file `<code>.lng` that starts as a copy of the design language:
    // every message and every known caption with its Czech text. Refuses a name or code that a
    // language already has and never overwrites a file. The new language is not made current.
    bool createLanguage(const QString &name, const QString &isoCode, QString *error = nullptr);

    // Stores an edited language in `filePath` (inside the language folder) and scans again;
    // when that file is the current language, its new texts take effect at once.
    bool saveLanguage(const QString &filePath, const LanguageFile &language,
                      QString *error = nullptr);

signals:
    void currentLanguageChanged();

private:
    void useDesignLanguage();
    void announceChange();
    void loadToolkitTranslations();
    bool load(const Language &language);

    QString m_folder;
    Lexicon &m_lexicon;
    QList<Language> m_found;
    QStringList m_problems;
    Language m_current;
    QMap<QString, QString> m_captions;
    QMap<QString, QString> m_knownCaptions;
    QString m_lastError;
    std::vector<std::unique_ptr<QTranslator>> m_toolkit; // installed in the application
};
