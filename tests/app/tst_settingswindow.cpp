// The settings window: the checks on leaving its fields, "uložit" and
// "storno", what it reads when it opens, and the program INI file it leaves
// behind, byte for byte.
#include "HostTools.h"
#include "Recorders.h"
#include "TempAppDir.h"
#include "Watcher.h"
#include "app/MainWindow.h"
#include "app/NumberField.h"
#include "app/SettingsWindow.h"
#include "ui/TrayMenu.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace oz;
using namespace oz::test;

// The StandIns base supplies box, whose shown list records each message box, so tests can check
// that none appeared or read its text and caption.
class TestSettingsWindow : public QObject, StandIns
{
    Q_OBJECT

    std::unique_ptr<TempAppDir> app;
    // Rebuilt for each test by init over a fresh TempAppDir, so no window state or INI file
    // carries over between slots.
    std::unique_ptr<MainWindow> w;
    // Counts key presses that a NumberField refused, reported through its beep hook; init resets
    // it to 0.
    int beeps = 0;

    SettingsWindow& s() { return w->settings(); }

    // Opens the window through the tray menu action as a user would, then hooks both number
    // fields' beep so refused keys are counted; the lambda captures this, which outlives the
    // window.
    void open()
    {
        w->trayMenu().watchSettings()->trigger();
        QVERIFY(QTest::qWaitForWindowActive(&s()));
        for (NumberField* f : {s().branchField(), s().intervalField()})
            f->beep = [this] { ++beeps; };
    }

    // The edit behind a field named as in the data tables.
    QLineEdit* edit(const QString& field)
    {
        if (field == u"dealer")
            return s().dealersField();
        if (field == u"branch")
            return s().branchField()->lineEdit();
        if (field == u"pc")
            return s().pcsField();
        return s().intervalField()->lineEdit();
    }

    // Written in cp1250 and read back as raw bytes, so the checks below compare the file byte for
    // byte, CRLF line ends included.
    void writeIni(const QString& text) { TempAppDir::writeCp1250(app->programIni(), text); }
    QByteArray ini() const { return TempAppDir::readBytes(app->programIni()); }

private slots:
    // The directory comes first because makeWatcher takes it; box is emptied so messages from
    // earlier tests do not count.
    void init()
    {
        app = std::make_unique<TempAppDir>();
        box.shown.clear();
        w = makeWatcher(*app);
        beeps = 0;
    }
    // Destroyed in the reverse order of init, so the window never outlives its directory.
    void cleanup()
    {
        w.reset();
        app.reset();
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        // Geometries are in pixels within the frameless window.
        QTest::newRow("dealer list") << "suiSpinEdit1" << QRect(135, 30, 60, 19);
        QTest::newRow("branch") << "suiSpinEdit2" << QRect(135, 50, 60, 19);
        QTest::newRow("PC list") << "suiSpinEdit3" << QRect(135, 70, 60, 19);
        QTest::newRow("interval") << "suiSpinEdit4" << QRect(135, 90, 60, 19);
        QTest::newRow("sound") << "suiCheckBox1" << QRect(135, 110, 20, 19);
        QTest::newRow("uložit") << "suiButton2" << QRect(15, 138, 80, 27);
        QTest::newRow("storno") << "suiButton1" << QRect(115, 138, 80, 27);
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        open();
        const auto* control = s().findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
    }

    // The field values and the sound flag can be read before the window has ever been shown, so
    // the defaults are checked first.
    void shapeAndStart()
    {
        QVERIFY(!s().dealersField()); // made when first shown
        QCOMPARE(s().dealerText(), QStringLiteral("0"));
        QCOMPARE(s().branchText(), QStringLiteral("0"));
        QCOMPARE(s().pcText(), QStringLiteral("0"));
        QCOMPARE(s().intervalText(), QStringLiteral("60"));
        QVERIFY(s().soundOn());
        QVERIFY(!s().isVisible());
        open();
        QCOMPARE(s().size(), QSize(212, 210));
        QVERIFY(s().windowFlags() & Qt::FramelessWindowHint);
        // the fuchsia strip on the right is cut out of the window
        const QRegion shape = s().mask();
        // Inside the 212x210 window, (0, 209) at the bottom left belongs to the shape while the
        // last column, x = 211, is cut away.
        QVERIFY(shape.contains(QPoint(100, 100)));
        QVERIFY(shape.contains(QPoint(0, 209)));
        QVERIFY(!shape.contains(QPoint(211, 100)));
        QVERIFY(!shape.contains(QPoint(211, 0)));
        QCOMPARE(s().saveButton()->text(), QStringLiteral("uložit"));
        QCOMPARE(s().cancelButton()->text(), QStringLiteral("storno"));
        QCOMPARE(s().saveButton()->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(s().saveButton()->font().pixelSize(), 11);
        QCOMPARE(s().dealersField()->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(s().dealersField()->font().pixelSize(), 11);
    }

    // The fonts are really there, not stand-ins.
    void fontsAreTheRealFamilies_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("family");
        QTest::newRow("fields") << QStringLiteral("dealers") << QStringLiteral("Tahoma");
        QTest::newRow("buttons") << QStringLiteral("save") << QStringLiteral("MS Sans Serif");
    }

    void fontsAreTheRealFamilies()
    {
        QFETCH(QString, widget);
        QFETCH(QString, family);
        if (family == QLatin1String("MS Sans Serif"))
            OZ_SKIP_UNDER_WINE(
                "Wine 8 lists no raster font (its sserife.fon) and skips its own "
                "bitmap-only MS Sans Serif by design; a Windows PC has the raster one");
        open();
        QWidget* shown = widget == QLatin1String("save") ? static_cast<QWidget*>(s().saveButton())
                                                         : s().dealersField();
        QCOMPARE(QFontInfo(shown->font()).family(), family);
    }

    void placementAndFocus()
    {
        open();
        const QRect area = s().screen()->availableGeometry();
        // The window's bottom-right corner sits 10 pixels in from both edges of the screen's
        // available area.
        QCOMPARE(s().geometry().bottomRight(), area.bottomRight() - QPoint(10, 10));
        QCOMPARE(QApplication::focusWidget(), s().saveButton());
        // "uložit", "storno", interval, PC list, branch, dealer list, sound
        const QList<QWidget*> order = {s().cancelButton(), edit("interval"), edit("pc"),
                                       edit("branch"),     edit("dealer"),   s().soundBox(),
                                       s().saveButton()};
        // Seven Tab presses go all the way round and end back on "uložit", which had the focus at
        // the start.
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void listCheck_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("focusBack");
        // A list passes when it holds only numbers and commas, with no empty item before a comma;
        // a trailing comma, blanks and the empty text pass, while anything else becomes "0" and
        // takes the focus back.
        QTest::newRow("two dealers") << "dealer"
                                     << "5,7"
                                     << "5,7" << false;
        QTest::newRow("a letter") << "dealer"
                                  << "5,x"
                                  << "0" << true;
        QTest::newRow("two commas in a row") << "dealer"
                                             << "5,,7"
                                             << "0" << true;
        QTest::newRow("comma at the start") << "dealer"
                                            << ",5"
                                            << "0" << true;
        QTest::newRow("comma at the end") << "dealer"
                                          << "5,7,"
                                          << "5,7," << false;
        QTest::newRow("emptied") << "dealer"
                                 << ""
                                 << "" << false;
        QTest::newRow("blank after a comma") << "dealer"
                                             << "5, 7"
                                             << "5, 7" << false;
        QTest::newRow("negative PC") << "pc"
                                     << "-1"
                                     << "-1" << false;
        QTest::newRow("two PCs") << "pc"
                                 << "12,14"
                                 << "12,14" << false;
        QTest::newRow("PC word") << "pc"
                                 << "dvanact"
                                 << "0" << true;
    }
    void listCheck()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, left);
        QFETCH(bool, focusBack);
        open();
        QLineEdit* e = edit(field);
        // Focus, select all and Delete first, so that only the typed text stays in the field.
        e->setFocus(Qt::MouseFocusReason);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, typed);
        // leave for the storno button, as a click would
        s().cancelButton()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(e->text(), left);
        // QTRY_COMPARE retries, as the focus may come back to the field a moment later.
        QTRY_COMPARE(QApplication::focusWidget(),
                     focusBack ? static_cast<QWidget*>(e) : s().cancelButton());
    }

    // Only a focus move within the window runs the list check; another window becoming active
    // leaves "5,x" as it is until Tab moves on.
    void listCheckWaitsForLeavingTheField()
    {
        open();
        s().dealersField()->setFocus(Qt::TabFocusReason);
        s().setDealerText(QStringLiteral("5,x"));
        // another window coming to the front is not leaving the field
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(s().dealerText(), QStringLiteral("5,x"));
        s().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s()));
        QTest::keyClick(s().dealersField(), Qt::Key_Tab);
        QCOMPARE(s().dealerText(), QStringLiteral("0"));
    }

    void numberField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed"); // replaces the text when not empty
        QTest::addColumn<int>("steps");     // Up (+) or Down (-) presses
        QTest::addColumn<bool>("buttons");  // the small buttons instead of the keys
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("refused");
        // The interval may be at most 300 and at least 60 once the field is left: 500 gives 300,
        // 30 gives 60, while text that is no number stays as it is.
        QTest::newRow("interval 500") << "interval"
                                      << "60"
                                      << "500" << 0 << false << "300" << 0;
        QTest::newRow("interval 30") << "interval"
                                     << "60"
                                     << "30" << 0 << false << "60" << 0;
        QTest::newRow("interval 120") << "interval"
                                      << "60"
                                      << "120" << 0 << false << "120" << 0;
        QTest::newRow("interval no number") << "interval"
                                            << "abc"
                                            << "" << 0 << false << "abc" << 0;
        // The branch field has no range, so -5 and 99999 stay.
        QTest::newRow("branch negative") << "branch"
                                         << "0"
                                         << "-5" << 0 << false << "-5" << 0;
        QTest::newRow("branch large") << "branch"
                                      << "0"
                                      << "99999" << 0 << false << "99999" << 0;
        // The letter and the Enter are refused, two beeps; "12" is left, which is below 60, so
        // leaving the field gives "60".
        QTest::newRow("letter and Enter refused") << "interval"
                                                  << "60"
                                                  << "1a2\r" << 0 << false << "60" << 2;
        // The blank is refused with one beep, leaving "12".
        QTest::newRow("blank refused") << "branch"
                                       << "0"
                                       << "1 2" << 0 << false << "12" << 1;
        QTest::newRow("Up") << "interval"
                            << "120"
                            << "" << 1 << false << "121" << 0;
        // Steps stay in range: Up at 300 stays 300 and Down at 60 stays 60.
        QTest::newRow("Up at 300") << "interval"
                                   << "300"
                                   << "" << 1 << false << "300" << 0;
        QTest::newRow("Down at 60") << "interval"
                                    << "60"
                                    << "" << -1 << false << "60" << 0;
        // Text that is no number counts as the lowest value when stepping: interval Up gives 61,
        // branch Down gives -1, starting from 0.
        QTest::newRow("Up from no number") << "interval"
                                           << "abc"
                                           << "" << 1 << false << "61" << 0;
        // A value above the range is pulled back to 300 by the step.
        QTest::newRow("Up from above") << "interval"
                                       << "500"
                                       << "" << 1 << false << "300" << 0;
        QTest::newRow("branch Down below 0") << "branch"
                                             << "0"
                                             << "" << -1 << false << "-1" << 0;
        QTest::newRow("buttons") << "interval"
                                 << "120"
                                 << "" << 2 << true << "122" << 0;
        QTest::newRow("branch button from no number") << "branch"
                                                      << "x"
                                                      << "" << -1 << true << "-1" << 0;
    }
    void numberField()
    {
        QFETCH(QString, field);
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(int, steps);
        QFETCH(bool, buttons);
        QFETCH(QString, left);
        QFETCH(int, refused);
        open();
        NumberField* number = field == u"branch" ? s().branchField() : s().intervalField();
        QLineEdit* e = number->lineEdit();
        number->setText(start);
        e->setFocus(Qt::TabFocusReason);
        // Select all and Backspace empty the field before typing, so the typed text replaces the
        // start text.
        if (!typed.isEmpty()) {
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Backspace);
            QTest::keyClicks(e, typed);
        }
        // The two arrow buttons are told apart by their arrow type, not by their order among the
        // children.
        const QList<QToolButton*> arrows = number->findChildren<QToolButton*>();
        QCOMPARE(arrows.size(), 2);
        QToolButton* up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
        QToolButton* down = up == arrows[0] ? arrows[1] : arrows[0];
        for (int i = 0; i < qAbs(steps); ++i) {
            if (buttons)
                QTest::mouseClick(steps > 0 ? up : down, Qt::LeftButton);
            else
                QTest::keyClick(e, steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        }
        // Leaving the field is what applies the range, so the text is compared only after Tab.
        QTest::keyClick(e, Qt::Key_Tab);
        QVERIFY(!e->hasFocus());
        QCOMPARE(e->text(), left);
        QCOMPARE(beeps, refused);
    }

    // "storno" puts back the values taken as the window opened, writes nothing and shows no
    // message.
    void stornoPutsTheSnapshotBack()
    {
        const QString before = QStringLiteral("[TForm1]\r\nsuiSpinEdit2_Text=3\r\n");
        writeIni(before);
        open();
        QCOMPARE(s().branchText(), QStringLiteral("3"));
        s().setBranchText(QStringLiteral("12"));
        s().setDealerText(QStringLiteral("5"));
        s().setSoundOn(false);
        QTest::mouseClick(s().cancelButton(), Qt::LeftButton);
        QVERIFY(!s().isVisible());
        QCOMPARE(s().branchText(), QStringLiteral("0")); // taken before the window read 3
        QCOMPARE(s().dealerText(), QStringLiteral("0"));
        QVERIFY(s().soundOn());
        QCOMPARE(ini(), before.toLatin1());
        QVERIFY(box.shown.isEmpty());
    }

    // Each opening takes a new set of values, so "storno" after the second opening goes back to
    // the 5 set between the two, not to the first defaults.
    void openedTwiceStornoGoesToTheSecond()
    {
        open();
        s().setBranchText(QStringLiteral("5"));
        open();
        QVERIFY(s().isVisible());
        s().setBranchText(QStringLiteral("6"));
        // suiButton1 is the "storno" button, as the layout table shows.
        s().suiButton1Click();
        QCOMPARE(s().branchText(), QStringLiteral("5"));
    }

    // "uložit" writes at once: other sections stay, a missing [TForm1] is added after them, and
    // the sound key is written as False in lower case.
    void ulozitWritesAtOnce()
    {
        writeIni(QStringLiteral("[LogOn]\r\nFTP=ftp.example.cz\r\n"));
        open();
        s().setBranchText(QStringLiteral("12"));
        s().setDealerText(QStringLiteral("5,7"));
        QTest::mouseClick(s().soundBox(), Qt::LeftButton);
        QVERIFY(!s().soundOn());
        QTest::mouseClick(s().saveButton(), Qt::LeftButton);
        QVERIFY(!s().isVisible());
        QVERIFY(box.shown.isEmpty());
        QCOMPARE(ini(), QByteArray("[LogOn]\r\nFTP=ftp.example.cz\r\n"
                                   "[TForm1]\r\nsuiSpinEdit1_Text=5,7\r\nsuiSpinEdit2_Text=12\r\n"
                                   "suiSpinEdit3_Text=0\r\nsuicheckbox1_checked=False\r\n"));
        // the watch settings are the fields: the next poll reads these
        QCOMPARE(s().branchText(), QStringLiteral("12"));
        QCOMPARE(s().soundOn(), false);
    }

    void ulozitFailingKeepsTheWindowOpen()
    {
        // A folder at the INI's path makes the write fail.
        QVERIFY(QDir().mkpath(app->programIni())); // a folder where the file should be
        open();
        s().setBranchText(QStringLiteral("12"));
        QTest::mouseClick(s().saveButton(), Qt::LeftButton);
        // The failure is reported in one message with the program name as caption; the window
        // stays open and keeps the typed value.
        QCOMPARE(box.texts(), QStringList{"Unable to write to " + app->programIni() + "."});
        QCOMPARE(box.shown[0].caption, QStringLiteral("oznamky"));
        QVERIFY(s().isVisible());
        QCOMPARE(s().branchText(), QStringLiteral("12"));
    }

    void openingReads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields"); // dealer, branch, PC, interval
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("restored");
        // Stored values are trimmed, " 7 " gives "7", and True is matched in any case;
        // suiSpinEdit1_Text is not taken, so the dealer list stays "0".
        QTest::newRow("stored fields, trimmed")
            << "[TForm1]\r\nsuiSpinEdit1_Text=9\r\nsuiSpinEdit2_Text=  7 \r\n"
               "suiSpinEdit3_Text=12,14\r\nsuiCheckBox1_Checked=TRUE\r\n"
               "suiSpinEdit4_Text=120\r\n"
            << QStringList{"0", "7", "12,14", "120"} << true << true;
        // Only True turns the sound on, so "ano" leaves it off.
        QTest::newRow("sound neither True nor False")
            << "[TForm1]\r\nsuicheckbox1_checked=ano\r\n"
            << QStringList{"0", "0", "0", "60"} << false << true;
        // A negative FormVersion makes the whole section be ignored and clears the restored flag.
        QTest::newRow("negative FormVersion")
            << "[TForm1]\r\nFormVersion=-1\r\nsuiSpinEdit2_Text=7\r\n"
               "suicheckbox1_checked=True\r\n"
            << QStringList{"0", "0", "0", "60"} << false << false;
        QTest::newRow("no file") << "" << QStringList{"0", "0", "0", "60"} << false << true;
    }
    void openingReads()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, fields);
        QFETCH(bool, sound);
        QFETCH(bool, restored);
        if (!text.isEmpty())
            writeIni(text);
        // Sound is turned off before opening, so a row shows on only where the file set it.
        s().setSoundOn(false);
        open();
        QCOMPARE(
            QStringList({s().dealerText(), s().branchText(), s().pcText(), s().intervalText()}),
            fields);
        QCOMPARE(s().soundOn(), sound);
        QCOMPARE(w->storage().restored(), restored);
        // without the restored flag the end of the program writes nothing
        w->close();
        if (!restored)
            QCOMPARE(ini(), text.toLatin1());
    }

    // At exit the existing keys are updated in place and missing ones are added at the end of
    // [TForm1], before its blank line; the comment line and [TForm3] stay as they were.
    void writeBackAtExitOnce()
    {
        writeIni(QStringLiteral("; Oznamky\r\n[TForm1]\r\nsuiSpinEdit3_Text=12\r\n"
                                "suicheckbox1_checked=True\r\n\r\n[TForm3]\r\n"
                                "suiTrackBar1_Position=80\r\n"));
        s().setPcText(QStringLiteral("12"));
        open();
        QLineEdit* interval = edit(QStringLiteral("interval"));
        interval->setFocus(Qt::TabFocusReason);
        interval->selectAll();
        // After select all, typing "120" replaces the 60 of the interval.
        QTest::keyClicks(interval, QStringLiteral("120"));
        // Stored trimmed, as suiSpinEdit2_Text=4 below shows.
        s().setBranchText(QStringLiteral(" 4 "));
        QTest::mouseClick(s().saveButton(), Qt::LeftButton);
        QVERIFY(!s().isVisible());
        // Ending the watch runs the write at program end; FormVersion and the interval are added
        // here.
        w->trayMenu().endWatching()->trigger();
        const QByteArray expected("; Oznamky\r\n[TForm1]\r\nsuiSpinEdit3_Text=12\r\n"
                                  "suicheckbox1_checked=True\r\nsuiSpinEdit1_Text=0\r\n"
                                  "suiSpinEdit2_Text=4\r\nFormVersion=0\r\n"
                                  "suiSpinEdit4_Text=120\r\n\r\n[TForm3]\r\n"
                                  "suiTrackBar1_Position=80\r\n");
        QCOMPARE(ini(), expected);
        // at most once per run: neither a second close nor the end writes again
        s().setIntervalText(QStringLiteral("200"));
        w->close();
        w.reset();
        QCOMPARE(ini(), expected);
    }

    void dragMovesTheWindow()
    {
        open();
        const QPoint before = s().pos();
        // A press on the footer band drags the window by the mouse's movement, here (-30, -40).
        const QPoint grip(100, 195); // the footer band, away from the controls
        QTest::mousePress(&s(), Qt::LeftButton, {}, grip);
        QTest::mouseMove(&s(), grip + QPoint(-30, -40));
        QTest::mouseRelease(&s(), Qt::LeftButton, {}, grip + QPoint(-30, -40));
        QCOMPARE(s().pos(), before + QPoint(-30, -40));
        // After the release, moving the mouse no longer moves the window.
        QTest::mouseMove(&s(), QPoint(20, 20));
        QCOMPARE(s().pos(), before + QPoint(-30, -40));
    }
};

// A full QApplication is needed, as these tests show and click widgets.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
