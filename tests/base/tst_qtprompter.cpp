/*
 * Drives QtPrompter's modal dialogs from inside their own event loops. Each case arms whenOpen
 * before calling the prompter; the polling timer finds the dialog once it is shown, records what
 * it displays and answers it. The case then checks both the recorded dialog state and the value
 * the prompter returned. Message kinds are table-driven over icon, button set, preselected button
 * and answer, and the input and colour cases also check the cancelled path, which returns
 * std::nullopt.
 */
#include "base/ui/qtprompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

// Declared as metatypes so the enums can serve as QTest columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Prompter::Kind)
Q_DECLARE_METATYPE(Prompter::Answer)

namespace {
// Acts on the next modal dialog of type D once it is open. A modal of another type is closed,
// so a wrong dialog fails the test instead of hanging it.
template <typename D>
void whenOpen(std::function<void(D *)> act)
{
    // Created without a parent and freed with deleteLater from its own timeout, because it must
    // outlive whenOpen: the dialog opens only after the test goes on to call the prompter, and
    // that modal loop then fires the timer every 10 ms.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget *modal = QApplication::activeModalWidget();
        // No modal yet: keep polling on the next tick.
        if (!modal)
            return;
        // Stopped before acting so the handler acts on one dialog only.
        timer->stop();
        timer->deleteLater();
        if (auto *dialog = qobject_cast<D *>(modal))
            act(dialog);
        else
            modal->close();
    });
    timer->start();
}
} // namespace

class TestQtPrompter : public QObject
{
    Q_OBJECT
private slots:
    void messageKinds_data()
    {
        QTest::addColumn<Prompter::Kind>("kind");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("preselected");
        QTest::addColumn<Prompter::Answer>("answer");
        // Kept as int so it compares with the int taken from standardButtons().
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        QTest::newRow("error") << Prompter::Kind::Error << int(QMessageBox::Critical)
                               << int(QMessageBox::Ok) << int(QMessageBox::Ok) << Prompter::Answer::Ok;
        QTest::newRow("warning") << Prompter::Kind::Warning << int(QMessageBox::Warning)
                                 << int(QMessageBox::Ok) << int(QMessageBox::Ok) << Prompter::Answer::Ok;
        QTest::newRow("information") << Prompter::Kind::Information << int(QMessageBox::Information)
                                     << int(QMessageBox::Ok) << int(QMessageBox::Ok) << Prompter::Answer::Ok;
        QTest::newRow("question") << Prompter::Kind::Question << int(QMessageBox::Question) << yesNo
                                  << int(QMessageBox::Yes) << Prompter::Answer::Yes;
        // Unlike the plain question, the careful one preselects No, so pressing Enter answers No.
        QTest::newRow("careful question") << Prompter::Kind::CarefulQuestion << int(QMessageBox::Question)
                                          << yesNo << int(QMessageBox::No) << Prompter::Answer::No;
        QTest::newRow("plain") << Prompter::Kind::Plain << int(QMessageBox::NoIcon)
                               << int(QMessageBox::Ok) << int(QMessageBox::Ok) << Prompter::Answer::Ok;
    }
    void messageKinds()
    {
        QFETCH(Prompter::Kind, kind);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, preselected);
        QFETCH(Prompter::Answer, answer);

        // -1 stays if the box never opened or had no default button.
        int seenIcon = -1, seenButtons = -1, seenDefault = -1;
        QString seenCaption, seenText;
        whenOpen<QMessageBox>([&](QMessageBox *box) {
            seenIcon = box->icon();
            seenButtons = int(box->standardButtons());
            seenDefault = box->defaultButton() ? box->standardButton(box->defaultButton()) : -1;
            seenCaption = box->windowTitle();
            seenText = box->text();
            // Clicking the preselected button is what Enter does, so the returned answer shows
            // what a user gets by confirming the default.
            if (box->defaultButton())
                box->defaultButton()->click(); // as Enter would
            else
                box->close();
        });
        QtPrompter prompter;
        QCOMPARE(prompter.message(kind, "otázka", "Smazat zařízení?"), answer);
        QCOMPARE(seenIcon, icon);
        QCOMPARE(seenButtons, buttons);
        QCOMPARE(seenDefault, preselected);
        QCOMPARE(seenCaption, QStringLiteral("otázka"));
        QCOMPARE(seenText, QStringLiteral("Smazat zařízení?"));
    }

    void inputBoxNamesItsFieldAfterThePrompt()
    {
        // A shown, active window is set so the test can require the input dialog to take it as its
        // parent.
        QWidget window;
        window.show();
        QApplication::setActiveWindow(&window);

        QString accessibleName, shownValue;
        QWidget *parent = nullptr;
        whenOpen<QInputDialog>([&](QInputDialog *dialog) {
            parent = dialog->parentWidget();
            // Finds the dialog's text field: its accessible name must be the prompt and its
            // initial text the default value passed in.
            if (auto *field = dialog->findChild<QLineEdit *>()) {
                accessibleName = field->accessibleName();
                shownValue = field->text();
                field->setText("365");
            }
            dialog->accept();
        });
        QtPrompter prompter;
        QCOMPARE(prompter.input("interval", "Počet dní:", "180"), std::optional<QString>("365"));
        QCOMPARE(accessibleName, QStringLiteral("Počet dní:"));
        QCOMPARE(shownValue, QStringLiteral("180"));
        QCOMPARE(parent, &window);

        // Rejecting, as Cancel would, must yield std::nullopt instead of the default text.
        whenOpen<QInputDialog>([](QInputDialog *dialog) { dialog->reject(); });
        QCOMPARE(prompter.input("interval", "Počet dní:", "180"), std::nullopt);
    }

    // Callers that put the instruction in the title get a box wide enough to show it whole.
    void inputBoxFitsALongTitle()
    {
        const QString title = QStringLiteral("Tato funkce vytvoří novou prázdnou databázi. Zadejte název nové databáze:");
        int width = 0;
        whenOpen<QInputDialog>([&](QInputDialog *dialog) {
            width = dialog->width();
            dialog->reject();
        });
        // The long instruction goes in the title argument; the box must be wider than that text
        // measured in the application font registered for the QMdiSubWindowTitleBar class.
        QtPrompter().input(title, QStringLiteral("otázka"), QString());
        QVERIFY2(width > QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title),
                 qPrintable(QString::number(width)));
    }

    void colourDialogSpeaksTheSettingsLayout()
    {
        // 0x00BBGGRR: red in the low byte.
        QColor shown;
        whenOpen<QColorDialog>([&](QColorDialog *dialog) {
            shown = dialog->currentColor();
            dialog->setCurrentColor(QColor(0x01, 0x02, 0x03));
            dialog->accept();
        });
        QtPrompter prompter;
        // 0x00563412 holds red 0x12, green 0x34 and blue 0x56, which the dialog must show;
        // choosing (1, 2, 3) must come back as 0x00030201.
        QCOMPARE(prompter.colour("barva", 0x00563412), std::optional<quint32>(0x00030201));
        QCOMPARE(shown, QColor(0x12, 0x34, 0x56));

        whenOpen<QColorDialog>([](QColorDialog *dialog) { dialog->reject(); });
        QCOMPARE(prompter.colour("barva", 0x00563412), std::nullopt);
    }
};

// QTEST_MAIN builds a QApplication, which the widget dialogs need.
QTEST_MAIN(TestQtPrompter)
#include "tst_qtprompter.moc"
