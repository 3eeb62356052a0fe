/*
 * Checks the program's numbered message table through Lexicon. It covers the static design text
 * for a number, the same text read through a Lexicon instance's text() and call operator, and how
 * translations set on an instance lay over it. A data-driven case samples edge entries and
 * out-of-range numbers. A loop compares every entry with the independently written list above. A
 * last case shows translations replacing single entries, while untranslated numbers keep their
 * design text and out-of-range numbers stay empty.
 */
#include "base/lexicon.h"

#include <QtTest>

namespace {
// The whole table as the program must show it, written out independently of the program's
// own copy: blanks at the ends (32, 40) and before question marks count.
const char16_t *const expectedMessages[] = {
    /*   0 */ u"chyba",
    /*   1 */ u"informace",
    /*   2 */ u"varování",
    /*   3 */ u"otázka",
    /*   4 */ u"pravým tlačítkem myši přílohu přidáte nebo odeberete, dvojklikem ji otevřete asociovaným programem",
    /*   5 */ u"přílohy k zařízení",
    /*   6 */ u"Opravdu odstranit přílohu ? Tato operace je nevratná.",
    /*   7 */ u"Opravdu odstranit všechny přílohy ? Tato operace je nevratná.",
    /*   8 */ u"Opravdu úplně vymazat z databáze zařízení číslo:",
    /*   9 */ u"Operaci nelze dokončit.",
    /*  10 */ u"nastala chyba:",
    /*  11 */ u"Soubor s filtry nebyl nalezen:",
    /*  12 */ u"zadejte hodnotu oddělovače",
    /*  13 */ u"sloupec",
    /*  14 */ u"zařízení se nepodařilo uložit",
    /*  15 */ u"Tisková sestava nenalezena:",
    /*  16 */ u"Přejete si ji stáhnout a nainstalovat ?",
    /*  17 */ u"Tiskovou sestavu se nepodařilo stáhnout, je také možné ji vytvořit ručně v návrháři tiskových sestav a uložit do složky sestavy.",
    /*  18 */ u"Soubor s nastavením filtrů adresáře nebyl nalezen. Filtry v adresáři budou nedostupné",
    /*  19 */ u"Soubor s nastavenním filtrů adresáře nenalezen:",
    /*  20 */ u"soubor nenalezen:",
    /*  21 */ u"Email klienta nebyl nalezen.",
    /*  22 */ u"Sms modul není dostupný nebo nastavení funkce není správné. Zkontrolujte, zda je funkce zapnuta a nastavena na záložce nastavení.",
    /*  23 */ u"Modul sms nebyl nalezen.",
    /*  24 */ u"Neplatné telefonní číslo:",
    /*  25 */ u"hledat podle všeho",
    /*  26 */ u"více výrazů oddělit mezerou",
    /*  27 */ u"Není vybráno žádné zařízení.",
    /*  28 */ u"Chcete kontakt vložit jako vlastníka zařízení:",
    /*  29 */ u"Přejete si zrušit přiřazení kontaktu z adresáře ?",
    /*  30 */ u"POZOR, černá listina !",
    /*  31 */ u"přílohy k adrese",
    /*  32 */ u"Opravdu odstranit přílohu ? ",
    /*  33 */ u"Opravdu odstranit všechny přílohy ?",
    /*  34 */ u"Tato operace je nevratná.",
    /*  35 */ u"Opravdu vymazat vybrané adresy ?",
    /*  36 */ u"celkem",
    /*  37 */ u"prosím čekejte",
    /*  38 */ u"Chyba během odstraňování záznamu.",
    /*  39 */ u"Opravdu vymazat adresu s evidenčním číslem:",
    /*  40 */ u"příští servis za ",
    /*  41 */ u"dní",
    /*  42 */ u"...dvojklikem otevřete detail",
    /*  43 */ u"chyba aktualizace",
    /*  44 */ u"Připojení k databázi se nezdařilo. Bude zobrazeno chybové hlášení a následně zobrazeny možnosti nastavení připojení k databázi.",
    /*  45 */ u"Byla nalezena lokální databáze SQL 2012 LocalDB, má se použít ? Tuto možnost vyberte pouze v případě, že nemáte k dispozici SQL server. Lokální databáze se používá pro účely vyzkoušení programu nebo jednouživatelskou instalaci bez propojení přes síť.",
    /*  46 */ u"Nyní se program ukončí, nové nastavení se projeví po opětovném spuštění programu. Korektní ukončení programu může trvat i několik minut, prosím vyčkejte až zmizí okno programu.",
    /*  47 */ u"Připojení na lokální databázi se nepodařílo vytvořit automaticky. Je možné ho vytvořit ručně dle dokumentace.",
    /*  48 */ u"Databáze neexistuje a nepodařilo se ji vytvořit automaticky.",
    /*  49 */ u"",
    /*  50 */ u"",
    /*  51 */ u"Špatné jméno nebo heslo.",
    /*  52 */ u"chyba přihlášení",
    /*  53 */ u"Soubor se změnil, chcete ho aktualizovat v databázi ?",
    /*  54 */ u"Dvojklikem můžete upravit uživatele.",
    /*  55 */ u"Jméno uživatele musí být vyplněno.",
    /*  56 */ u"Heslo uživatele musí být vyplněno.",
    /*  57 */ u"Typ uživatele musí být vyplněn.",
    /*  58 */ u"Nastavit příští datum servisu na:",
    /*  59 */ u"Operaci nelze dokončit.",
    /*  60 */ u"nastala chyba",
    /*  61 */ u"vytvořil:",
    /*  62 */ u"upravil:",
    /*  63 */ u"Nepodařilo se načíst záznam z databáze, vyberte prosím filtr zobrazující alespoň 1 zařízení. Je-li databáze prázdná je potřeba vytvořit alespoň jeden záznam.",
    /*  64 */ u"Změny se projeví po restartování programu.",
    /*  65 */ u"Tato funkce vytvoří novou prázdnou databázi.",
    /*  66 */ u"Zadejte název nové databáze:",
    /*  67 */ u"Byla vytvořena nová databáze",
    /*  68 */ u"Novou databázi se nepodařilo vytvořit.",
    /*  69 */ u"Program Tarnvik",
    /*  70 */ u"existuje nová verze programu",
    /*  71 */ u"detaily v menu nápověda/aktualizace",
    /*  72 */ u"používáte aktuální verzi programu",
    /*  73 */ u"Schéma neexistuje.",
    /*  74 */ u"Program pro tvorbu štítků nebyl nalezen v umístění:",
    /*  75 */ u"Příkaz nelze provést.",
    /*  76 */ u"Tento program je jedním z modulů komplexního systému pro správu servisních zakázek a reklamací Halvard. Podrobná dokumentace je volně ke stažení na domovské stránce programu.",
    /*  77 */ u"kontaktuje se aktualizační server...",
    /*  78 */ u"Připojení k internetu není k dispozici.",
    /*  79 */ u"chyba aktualizace",
    /*  80 */ u"zjišťuje se dostupnost aktualizace...",
    /*  81 */ u"Používáte aktuální verzi programu.",
    /*  82 */ u"Byla nalezena nová verze programu.",
    /*  83 */ u"Popis:",
    /*  84 */ u"Chcete nainstalovat aktualizaci:",
    /*  85 */ u"Aktualizace může trvat několik minut.",
    /*  86 */ u"priorita",
    /*  87 */ u"nízká",
    /*  88 */ u"střední",
    /*  89 */ u"vysoká",
    /*  90 */ u"ověřuje se verze",
    /*  91 */ u"Tato funkce není dostupná pro systémy Windows 95/98/Me.",
    /*  92 */ u"Pokud jste přejmenovali originální soubor programu, budete ho muset po aktualizaci přejmenovat znovu.",
    /*  93 */ u"zálohuje se program",
    /*  94 */ u"stahuje se nová verze",
    /*  95 */ u"Nepodařilo se stáhnout novou verzi programu, zkuste to později.",
    /*  96 */ u"restartuje se program",
    /*  97 */ u"chyba při odstraňování přílohy",
    /*  98 */ u"chyba při odstraňování zařízení",
    /*  99 */ u"Soubor sestavy nebyl nalezen v umístění:",
    /* 100 */ u"Nebylo nalezeno žádné zařízení.",
    /* 101 */ u"Změny se plně projeví po restartování programu.",
    /* 102 */ u"Tarnvik",
    /* 103 */ u"vyhledat",
    /* 104 */ u"Chybný formát data.",
    /* 105 */ u"Změnit datum na:",
    /* 106 */ u"Tato funkce je dostupná v programu Halvard, který zahrnuje kompletní správu servisních zakázek, zařízení, zápůjček a reklamací. Přejete si otevřít webovou stránku programu ?",
    /* 107 */ u"Tato operace je nevratná.",
    /* 108 */ u"Přejete si uložit záznam ?",
    /* 109 */ u"je třeba vyplnit povinné pole",
    /* 110 */ u"Zařízení se nepodařilo uložit.",
    /* 111 */ u"Aktuální filtr neobsahuje žádné zařízení.",
    /* 112 */ u"Tato chyba zřejmě souvisí s nesprávnou strukturou nebo nesprávným kódováním importovaného souboru. Importovaný csv soubor musí být v kódování UTF8.",
    /* 113 */ u"importovat od řádku:",
    /* 114 */ u"import dokončen",
    /* 115 */ u"číslo zařízení",
    /* 116 */ u"název",
    /* 117 */ u"kategorie",
    /* 118 */ u"typ",
    /* 119 */ u"sériové číslo",
    /* 120 */ u"vlastník",
    /* 121 */ u"příslušenství",
    /* 122 */ u"inventární číslo",
    /* 123 */ u"pracoviště",
    /* 124 */ u"umístění",
    /* 125 */ u"pracovník",
    /* 126 */ u"v evidenci od",
    /* 127 */ u"datum prodeje",
    /* 128 */ u"datum zprovoznění",
    /* 129 */ u"záruka do",
    /* 130 */ u"příští servis",
    /* 131 */ u"datum vyřazení",
    /* 132 */ u"servisní interval",
    /* 133 */ u"poznámka",
    /* 134 */ u"interní poznámka",
    /* 135 */ u"technik",
    /* 136 */ u"paušál",
    /* 137 */ u"cena",
    /* 138 */ u"datum inspekce",
    /* 139 */ u"datum revize",
    /* 140 */ u"dvojklikem otevřete odkaz, pravé tlačítko zobrazí výběr",
    /* 141 */ u"povinné",
    /* 142 */ u"barva",
    /* 143 */ u"viditelnost",
    /* 144 */ u"soubory tiskových sestav",
    /* 145 */ u"převod tiskových sestav byl dokončen",
    /* 146 */ u"database",
    /* 147 */ u"",
    /* 148 */ u"Místo databázového serveru lze použít vestavěnou databázi SQLite, má se použít ? Tuto možnost vyberte pouze v případě, že nemáte k dispozici databázový server. Vestavěná databáze se používá pro účely vyzkoušení programu nebo jednouživatelskou instalaci bez propojení přes síť.",
    /* 149 */ u"Při příštím spuštění program otevře databázi podle nastavení připojení.",
    /* 150 */ u"aktivní",
    /* 151 */ u"číslo vlastníka",
};
} // namespace

// Each slot runs as a separate test case; a slot ending in _data supplies rows that QTest feeds
// one at a time to the slot of the same name without that suffix.
class TestLexicon : public QObject
{
    Q_OBJECT
private slots:
    // Samples the edges of the table: the first entries, the two texts whose trailing blank must
    // survive, the empty entries 49, 50 and 147, the first and last column titles (115 and 139),
    // and numbers outside the table.
    void designTexts_data()
    {
        // Each row pairs a message number with the exact text expected back; an empty QString is
        // expected both for unused entries and for numbers outside the table.
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("first caption") << 0 << QStringLiteral("chyba");
        QTest::newRow("question caption") << 3 << QStringLiteral("otázka");
        // QCOMPARE is exact, so a trimmed result fails here: the blank after the question mark
        // belongs to the text and must be kept.
        QTest::newRow("trailing blank 32") << 32 << QStringLiteral("Opravdu odstranit přílohu ? ");
        QTest::newRow("trailing blank 40") << 40 << QStringLiteral("příští servis za ");
        // Unused entries inside the range give an empty text, the same as out-of-range numbers, so
        // a caller cannot tell the two apart by the result alone.
        QTest::newRow("unused 49") << 49 << QString();
        QTest::newRow("unused 50") << 50 << QString();
        QTest::newRow("language change") << 101
                                         << QStringLiteral("Změny se plně projeví po restartování programu.");
        QTest::newRow("program name") << 102 << QStringLiteral("Tarnvik");
        QTest::newRow("first column title") << 115 << QStringLiteral("číslo zařízení");
        QTest::newRow("last column title") << 139 << QStringLiteral("datum revize");
        QTest::newRow("caption word") << 146 << QStringLiteral("database");
        QTest::newRow("unused 147") << 147 << QString();
        // The list above has 152 entries, numbered 0 to 151, so -1 is the first number below the
        // table and 152 the first above it; 100000 checks that a number far past the end still
        // yields an empty text.
        QTest::newRow("below range") << -1 << QString();
        QTest::newRow("above range") << 152 << QString();
        QTest::newRow("far above range") << 100000 << QString();
    }
    // Reads each row's number in all three ways the lexicon offers: the static design text, text()
    // and the call operator; with no translations set, an instance must give exactly the design
    // text.
    void designTexts()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(Lexicon::designText(number), text);
        // A const, default-constructed instance, so text() and the call operator must both be
        // callable on const objects.
        const Lexicon lexicon;
        QCOMPARE(lexicon.text(number), text);
        QCOMPARE(lexicon(number), text);
    }

    // Compares the whole program table with the list above, entry by entry.
    void everyDesignTextAsListed()
    {
        // Checked first so the loop, which runs up to Lexicon::count, never reads past the end of
        // expectedMessages; with 152 listed entries, count must be 152.
        QCOMPARE(Lexicon::count, int(std::size(expectedMessages)));
        // On a mismatch the failure message shows the number and the text the program gave, for
        // example 32: "Opravdu odstranit přílohu ? ", quoted so trailing blanks stay visible.
        for (int n = 0; n < Lexicon::count; ++n)
            QVERIFY2(Lexicon::designText(n) == QString::fromUtf16(expectedMessages[n]),
                     qPrintable(QStringLiteral("%1: \"%2\"").arg(n).arg(Lexicon::designText(n))));
    }

    // A translated number returns its translation, an untranslated one falls back to its design
    // text, and a number outside the table stays empty even when a translation is given for it.
    void translationsOverlayTheDesignTexts()
    {
        Lexicon lexicon;
        // Entry 500 lies outside the table; giving it a translation must not make text(500) return
        // it.
        lexicon.setTranslations({{0, QStringLiteral("error")}, {500, QStringLiteral("stray")}});
        QCOMPARE(lexicon.text(0), QStringLiteral("error"));
        QCOMPARE(lexicon.text(1), QStringLiteral("informace")); // untranslated: Czech
        QCOMPARE(lexicon.text(500), QString());                  // out of range stays empty
        // An empty set replaces the earlier translations instead of merging with them, so entry 0
        // reverts to its design text.
        lexicon.setTranslations({});
        QCOMPARE(lexicon.text(0), QStringLiteral("chyba"));
    }
};

// Runs the cases under a QCoreApplication only, since the lexicon needs no widgets.
QTEST_GUILESS_MAIN(TestLexicon)
#include "tst_lexicon.moc"
