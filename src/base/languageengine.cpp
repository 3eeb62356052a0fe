/*
 * Keeps the list of language files in one folder, and switches the program between them and the
 * compiled-in design language. rescan reads each file, rejects unreadable ones and ones that claim
 * the design language, and sorts the rest by name; languages puts the design language first.
 * Loading a language fills the lexicon's message translations and the caption table. Each switch,
 * whether it works or not, reloads Qt's translation catalogue and emits currentLanguageChanged.
 * createLanguage and saveLanguage write into the folder and then rescan; saveLanguage reloads the
 * current language when its file is the one saved.
 */
#include "base/languageengine.h"

#include "base/lexicon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>

namespace {
bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

LanguageEngine::LanguageEngine(const QString &folder, Lexicon &lexicon, QObject *parent)
    : QObject(parent)
    , m_folder(folder.endsWith(u'/') ? folder : folder + u'/')
    , m_lexicon(lexicon)
{
    // Starts in the design language with no translations before scanning. No change is announced
    // here, so Qt's catalogue is first loaded at the first switch.
    m_current = {designName(), designCode(), {}};
    m_lexicon.setTranslations({});
    rescan();
}

LanguageEngine::~LanguageEngine() = default; // each translator leaves the application itself

void LanguageEngine::rescan()
{
    // Both lists are built anew on each scan, with one problem message per rejected file.
    m_found.clear();
    m_problems.clear();
    const QDir dir(m_folder);
    const QStringList files = dir.entryList({QStringLiteral("*") + LanguageFile::extension},
                                            QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &fileName : files) {
        const QString path = dir.filePath(fileName);
        LanguageFile file;
        QString error;
        if (!LanguageFile::read(path, &file, &error)) {
            m_problems << error;
            continue;
        }
        // The design language is compiled in; a file claiming its name or code is not used.
        if (sameText(file.name, designName()) || sameText(file.code, designCode())) {
            m_problems << QStringLiteral("%1: the design language %2 needs no file.")
                              .arg(fileName, designName());
            continue;
        }
        m_found.append({file.name, file.code, path});
    }
    // A stable sort keeps entryList's file-name order among languages whose names compare equal
    // without regard to case.
    std::stable_sort(m_found.begin(), m_found.end(), [](const Language &a, const Language &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
}

QList<LanguageEngine::Language> LanguageEngine::languages() const
{
    // The design language has an empty file path, which load treats as nothing to read.
    QList<Language> all{{designName(), designCode(), {}}};
    all += m_found;
    return all;
}

bool LanguageEngine::find(const QString &nameOrCode, Language *out) const
{
    const QString wanted = nameOrCode.trimmed();
    if (wanted.isEmpty())
        return false;
    const QList<Language> all = languages();
    // Names are searched before codes. A text that is one language's name and another's code picks
    // the language with that name.
    for (const auto match : {&Language::name, &Language::code}) {
        for (const Language &language : all) {
            if (sameText(language.*match, wanted)) {
                if (out)
                    *out = language;
                return true;
            }
        }
    }
    return false;
}

QString LanguageEngine::fileOf(const QString &nameOrCode) const
{
    Language language;
    return find(nameOrCode, &language) ? language.filePath : QString();
}

void LanguageEngine::useDesignLanguage()
{
    m_current = {designName(), designCode(), {}};
    m_captions.clear();
    m_lexicon.setTranslations({});
}

bool LanguageEngine::setCurrent(const QString &nameOrCode)
{
    Language language;
    if (find(nameOrCode, &language))
        return load(language);
    // An unknown name falls back to the design language and still announces the change, so
    // listeners redraw in the texts now in force.
    useDesignLanguage();
    m_lastError = QStringLiteral("No language file for \"%1\".").arg(nameOrCode);
    announceChange();
    return false;
}

bool LanguageEngine::load(const Language &language)
{
    m_lastError.clear();
    // Translations are cleared first. A file that then fails to read leaves the design language
    // current, not a mix of old and new texts.
    useDesignLanguage();
    bool ok = true;
    if (!language.filePath.isEmpty()) {
        // Read again: the file may have changed or gone since the folder was scanned.
        LanguageFile file;
        ok = LanguageFile::read(language.filePath, &file, &m_lastError);
        if (ok) {
            QHash<int, QString> translations;
            // Message numbers at or above Lexicon::count are ignored, as are empty texts; for
            // those the lexicon keeps its design text.
            for (auto it = file.messages.constBegin(); it != file.messages.constEnd(); ++it) {
                // An emptied text would leave a blank message box; the Czech text says more.
                if (it.key() < Lexicon::count && !it.value().isEmpty())
                    translations.insert(it.key(), it.value());
            }
            m_lexicon.setTranslations(translations);
            m_captions = file.captions;
            // The code set here picks Qt's catalogue in loadToolkitTranslations, which
            // announceChange calls next.
            m_current = {file.name, file.code, language.filePath};
        }
    }
    announceChange();
    return ok;
}

void LanguageEngine::announceChange()
{
    loadToolkitTranslations();
    emit currentLanguageChanged();
}

void LanguageEngine::loadToolkitTranslations()
{
    // Dropping the previous translator uninstalls it, so catalogues do not pile up across
    // switches.
    m_toolkit.clear();
    if (!QCoreApplication::instance())
        return;
    // Qt's own catalogue for the language's ISO code, from the system's Qt translations.
    // Qt's built-in texts are English, so a language without a catalogue keeps those.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    // Looks for "qtbase_" plus the lower-cased code, so code "DE" looks for qtbase_de in Qt's
    // translations folder. If loading or installing fails, the translator is discarded when this
    // function returns.
    if (translator->load(QStringLiteral("qtbase_") + m_current.code.toLower(), folder)
        && QCoreApplication::installTranslator(translator.get()))
        m_toolkit.push_back(std::move(translator));
}

QString LanguageEngine::caption(const QString &key, const QString &designText) const
{
    // An empty translated caption counts as missing, so the design text shows instead.
    const QString translated = m_captions.value(key);
    return translated.isEmpty() ? designText : translated;
}

void LanguageEngine::registerCaption(const QString &key, const QString &designText)
{
    // Keys that isValidCaptionKey rejects are not collected, so they never reach a new file's
    // captions.
    if (LanguageFile::isValidCaptionKey(key))
        m_knownCaptions.insert(key, designText);
}

bool LanguageEngine::createLanguage(const QString &name, const QString &isoCode, QString *error)
{
    LanguageFile file;
    file.name = name.trimmed();
    // The code is stored in lower case and also names the file: code "FR" is written as fr plus
    // the extension in the folder.
    file.code = isoCode.trimmed().toLower();
    QString why = file.problem();
    // find without an output only tests whether the language exists. Because languages includes
    // the design language, a clash with its name or code is caught here too.
    if (why.isEmpty() && (find(file.name) || find(file.code)))
        why = QStringLiteral("A language with the name \"%1\" or the code \"%2\" exists already.")
                  .arg(file.name, file.code);
    const QString path = m_folder + file.code + LanguageFile::extension;
    if (why.isEmpty() && QFileInfo::exists(path))
        why = QStringLiteral("The file %1 exists already.").arg(path);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    // A new file starts with every message in its design text and every caption registered so far,
    // so it serves as a complete template to translate.
    for (int number = 0; number < Lexicon::count; ++number)
        file.messages.insert(number, Lexicon::designText(number));
    file.captions = m_knownCaptions;
    if (!file.write(path, error))
        return false;
    rescan();
    return true;
}

bool LanguageEngine::saveLanguage(const QString &filePath, const LanguageFile &language,
                                  QString *error)
{
    QString why;
    // Only files directly in this engine's folder that end in the language extension may be
    // written. Both folders are compared cleaned and absolute, so different spellings of the same
    // folder still match.
    if (cleanAbsolute(QFileInfo(filePath).absolutePath()) != cleanAbsolute(m_folder)
        || !filePath.endsWith(LanguageFile::extension))
        why = QStringLiteral("%1 is not a language file of this program.").arg(filePath);
    else if (sameText(language.name, designName()) || sameText(language.code, designCode()))
        why = QStringLiteral("The design language %1 is compiled in and cannot be saved to a file.")
                  .arg(designName());
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    if (!language.write(filePath, error))
        return false;
    // This is decided before rescan replaces the list. After the write, the current language is
    // reloaded from the saved file so that its edits take effect at once, and the reload also
    // announces the change.
    const bool wasCurrent =
        !isDesignCurrent() && cleanAbsolute(m_current.filePath) == cleanAbsolute(filePath);
    rescan();
    if (wasCurrent)
        load({language.name, language.code, filePath});
    return true;
}
