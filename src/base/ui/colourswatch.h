#pragma once

#include <QAbstractButton>

class Prompter;

// A small button painted in one colour of the settings (0x00BBGGRR). Clicking it, or pressing
// Space on it, opens the colour dialog through the Prompter; the chosen colour replaces the
// shown one. Its caption is the name screen readers announce and the dialog's caption; the
// colour itself is told as text ("RGB 255, 128, 255") in its description and tool tip.
class ColourSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ColourSwatch(Prompter &prompter, QWidget *parent = nullptr);

    quint32 colour() const { return m_colour; }
    void setColour(quint32 colour);

    QString caption() const { return m_caption; }
    QString colourText() const;
    void setCaption(const QString &caption);

    // The click handler: asks for a colour; a cancelled dialog keeps the old one.
    void choose();

    QSize sizeHint() const override;

signals:
    void colourChanged(quint32 colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void describeColour();

    Prompter &m_prompter;
    quint32 m_colour = 0xFFFFFF;
    QString m_caption;
};
