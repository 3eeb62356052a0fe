#pragma once

#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>

// A report template as the program keeps it in a .fr3 file (our own XML, see docs/reports.md).
// All lengths are millimetres; font sizes are points. The model is plain data: reading and
// writing live in TemplateXml, running it in ReportBuilder.

struct FontSpec
{
    QString family;     // empty: the template's default font
    double size = 0;    // points; 0: the template's default size
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // This font with the unset parts taken from `fallback`.
    FontSpec over(const FontSpec &fallback) const;
    bool operator==(const FontSpec &) const = default;
};

struct PageSetup
{
    double width = 210;   // of the paper as it lies for printing (after orientation)
    double height = 297;
    bool landscape = false;
    double leftMargin = 10;
    double topMargin = 10;
    double rightMargin = 10;
    double bottomMargin = 10;

    double printableWidth() const { return width - leftMargin - rightMargin; }
    double printableHeight() const { return height - topMargin - bottomMargin; }
    bool operator==(const PageSetup &) const = default;
};

// How a value is shown when an expression gives a date or a number.
struct DisplayFormat
{
    enum class Kind { Automatic, Text, Number, Date, Time, DateTime };
    Kind kind = Kind::Automatic;
    int decimals = -1; // numbers: fixed decimals; -1 as the value comes
    QString noDate;    // what a missing date (empty, or the registry's no-date mark) shows
    bool operator==(const DisplayFormat &) const = default;
};

struct ReportObject
{
    enum class Kind { Text, Line, Rectangle, Image, Barcode, CheckBox, Chart, RichText };
    enum class BarcodeType { Code128, Ean13, QrCode, DataMatrix };
    enum class ChartType { Bar, Line, Pie };
    // Sides of the frame around a text.
    enum FrameSide { Left = 1, Top = 2, Right = 4, Bottom = 8, AllSides = 15 };

    Kind kind = Kind::Text;
    QString name;
    QRectF rect; // inside the band: x from the left margin, y from the band's top

    // Text and rich text: the content with [expressions]; barcode and check box: the value
    // expression; image: an optional file path (an expression too).
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    FontSpec font;
    int frame = 0;           // FrameSide flags (text, rich text)
    double frameWidth = 0.2; // lines, rectangles and frames
    bool wordWrap = true;
    bool canGrow = false;
    QString colour;     // text or line colour, "#rrggbb"; empty: black
    QString background; // fill of texts and rectangles; empty: none
    DisplayFormat format;

    // Image from a blob field: `dataset."field"`.
    QString imageField;
    bool keepAspect = true;

    BarcodeType barcodeType = BarcodeType::Code128;
    bool showBarcodeText = true;

    // Chart over a dataset: one point per row, the category and value expressions per row.
    ChartType chartType = ChartType::Bar;
    QString chartDataset;
    QString chartCategory;
    QString chartValue;
    QString chartTitle;

    bool operator==(const ReportObject &) const = default;
};

struct Band
{
    enum class Kind {
        ReportTitle,
        PageHeader,
        GroupHeader,
        MasterData,
        DetailData,
        GroupFooter,
        Summary,
        PageFooter
    };

    Kind kind = Kind::MasterData;
    QString name;
    double height = 10;
    // Master and detail data: the dataset the band repeats over.
    QString dataset;
    // Group header: the expression whose change starts a new group.
    QString condition;
    // Detail data linked by field: the detail rows whose `detailField` equals the master's
    // current `masterField` (empty when the detail dataset is linked by its parameters).
    QString masterField;
    QString detailField;
    // Starts a new page before the band (group headers: before every group but the first).
    bool startNewPage = false;
    QList<ReportObject> objects;

    bool operator==(const Band &) const = default;
};

// A dataset the template defines itself: one read-only statement on the program's connection.
// Parameters (":name" in the statement) take their values from expressions over other
// datasets, evaluated when the dataset opens (a detail band opens it again per master row).
struct TemplateDataset
{
    QString name;
    QString sql;
    QList<QPair<QString, QString>> parameters; // name (without ':'), expression
    // Text fields whose order is the reader's alphabet (Czech "ch" after "h", "Č" after "C"),
    // whatever the engine's own order of text: the rows are put in that order after they are
    // read, rows that compare equal keeping the statement's order.
    QStringList alphabetical;
    bool operator==(const TemplateDataset &) const = default;
};

struct ReportTemplate
{
    static constexpr int currentVersion = 1;

    int version = currentVersion;
    QString name; // shown in error messages; the file name when loaded from a file
    QString title; // the report's own name (the file's `name` attribute): the title of its documents
    PageSetup page;
    FontSpec font{QStringLiteral("DejaVu Sans"), 10};
    QList<TemplateDataset> datasets;
    QList<Band> bands;

    bool operator==(const ReportTemplate &) const = default;

    // A new template: A4 portrait, 10 mm margins, DejaVu Sans 10 pt, no bands.
    static ReportTemplate blank();

    static QString bandKindName(Band::Kind kind);
    static bool bandKindFromName(const QString &name, Band::Kind *kind);
};
