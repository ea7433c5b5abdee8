// The main window in Qt widgets, under Qt's offscreen platform: made from
// its stored layout, driven by clicks on its push buttons over the shared
// face set, resized down to its smallest size, failing on a missing picture
// or face folder, and showing thumbnails through their palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessFaceWindow.h"
#include "app/Unit1.h"
#include "platform/Classes.h"
#include "platform/NumberFormat.h"
#include "platform/qt/QtBinding.h"

namespace fs = std::filesystem;

namespace {

const std::string cFaces = std::string(FR_SHARED_DIR) + "/datasets/faces";

int gArgc = 1;
char gArg0[] = "window_tests";
char* gArgv[] = {gArg0, nullptr};

std::string Text(const QString& AText) { return AText.toStdString(); }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSeparator = DecimalSeparator();
    SetDecimalSeparator(".");
    FBinding = std::make_unique<TQtBinding>(gArgc, gArgv);
    TApplication::Instance().SetBinding(FBinding.get());
    TApplication::Instance().Initialize();
    TApplication::Instance().SetExceptionReporter([this](const std::string& AMessage) { FReports.push_back(AMessage); });
    FForm.reset(TForm1::CreateFromLayout());
    FForm->Window().SetFacesFolder(cFaces);
    FBinding->ShowMainForm(FForm.get());
    QApplication::processEvents();
  }
  void TearDown() override {
    TApplication::Instance().SetExceptionReporter(nullptr);
    FForm.reset();
    TApplication::Instance().SetBinding(nullptr);
    FBinding.reset();
    SetDecimalSeparator(FSeparator);
  }

  template <class W>
  W* Widget(const TComponent* AControl) const {
    auto* w = dynamic_cast<W*>(FBinding->WidgetOf(AControl));
    EXPECT_NE(w, nullptr) << AControl->GetName();
    return w;
  }
  QWidget* Window() const { return FBinding->WidgetOf(FForm.get()); }
  QPushButton* TrainButton() const { return Widget<QPushButton>(FForm->TrainButton); }
  QPushButton* RecognizeButton() const { return Widget<QPushButton>(FForm->RecognizeButton); }
  QListWidget* List1() const { return Widget<QListWidget>(FForm->ListView1); }
  QListWidget* List2() const { return Widget<QListWidget>(FForm->ListView2); }
  QProgressBar* Progress() const { return Widget<QProgressBar>(FForm->ProgressBar1); }
  std::vector<QWidget*> ControlWidgets() const {
    std::vector<QWidget*> widgets;
    for (TControl* c : FForm->Controls()) widgets.push_back(FBinding->WidgetOf(c));
    return widgets;
  }
  // Every control lies wholly inside the window, no two overlap, and each
  // label is as large as its text needs.
  void ExpectWholeAndApart(const std::string& AWhen) const {
    const QRect window(QPoint(0, 0), Window()->size());
    const std::vector<QWidget*> widgets = ControlWidgets();
    for (size_t i = 0; i < widgets.size(); ++i) {
      const std::string name = Text(widgets[i]->metaObject()->className());
      EXPECT_TRUE(window.contains(widgets[i]->geometry())) << AWhen << ": " << name << " leaves the window";
      if (auto* label = dynamic_cast<QLabel*>(widgets[i])) {
        EXPECT_GE(label->width(), label->sizeHint().width()) << AWhen << ": " << Text(label->text());
        EXPECT_GE(label->height(), label->sizeHint().height()) << AWhen << ": " << Text(label->text());
      }
      for (size_t j = i + 1; j < widgets.size(); ++j)
        EXPECT_FALSE(widgets[i]->geometry().intersects(widgets[j]->geometry()))
            << AWhen << ": " << name << " and " << Text(widgets[j]->metaObject()->className()) << " overlap";
    }
  }
  std::string TrainText() const { return Text(Widget<QLabel>(FForm->TrainLabel)->text()); }
  std::string RecognizeText() const { return Text(Widget<QLabel>(FForm->RecognizeLabel)->text()); }

  std::string FSeparator;
  std::unique_ptr<TQtBinding> FBinding;
  std::unique_ptr<TForm1> FForm;
  std::vector<std::string> FReports;
};

TEST_F(WindowTest, StartsAsItsLayoutSays) {
  EXPECT_EQ(Text(Window()->windowTitle()), "Face recognition demo");
  EXPECT_EQ(Window()->width(), 649);
  EXPECT_EQ(Window()->height(), 423);
  EXPECT_TRUE(TrainButton()->isEnabled());
  EXPECT_FALSE(RecognizeButton()->isEnabled());
  EXPECT_EQ(Text(TrainButton()->text()), "Train");
  EXPECT_EQ(Text(RecognizeButton()->text()), "Recognize");
  EXPECT_EQ(TrainText(), "Untrained");
  EXPECT_EQ(RecognizeText(), "Click Recognize to see the results.");
  EXPECT_EQ(Text(Widget<QLabel>(FForm->Label1)->text()), "Training faces from AT&T Laboratories Cambridge:");
  EXPECT_EQ(Text(Widget<QLabel>(FForm->Label2)->text()), "Recognized faces from AT&T Laboratories Cambridge:");
  EXPECT_EQ(Progress()->minimum(), 0);
  EXPECT_EQ(Progress()->maximum(), 100);
  EXPECT_EQ(Progress()->value(), 0);
  EXPECT_EQ(List1()->count(), 0);
  EXPECT_EQ(List1()->viewMode(), QListView::IconMode);
  EXPECT_EQ(List1()->iconSize(), QSize(32, 32));
  EXPECT_EQ(Window()->font().family().toStdString().empty(), false);
  EXPECT_EQ(Window()->font().pixelSize(), 11);
  EXPECT_EQ(Window()->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  // The tab order of the layout: ListView1, TrainButton, RecognizeButton, ProgressBar1, ListView2.
  const std::vector<QWidget*> expected = {List1(), TrainButton(), RecognizeButton(), Progress(), List2()};
  std::vector<QWidget*> chain;
  QWidget* w = List1();
  for (int step = 0; step < 100 && chain.size() < expected.size(); ++step, w = w->nextInFocusChain())
    if (std::find(expected.begin(), expected.end(), w) != expected.end()) chain.push_back(w);
  EXPECT_EQ(chain, expected);
}

// Train and Recognize clicked on the widgets; the window shows what the
// in-memory driver shows, and both lists show the one shared thumbnail list.
TEST_F(WindowTest, TrainThenRecognizeThroughTheButtons) {
  TrainButton()->click();
  QApplication::processEvents();
  ASSERT_TRUE(FReports.empty()) << FReports.front();
  ASSERT_EQ(List1()->count(), 360);
  const std::vector<QIcon>* icons = FBinding->IconsOf(FForm->ImageList1);
  ASSERT_NE(icons, nullptr);
  ASSERT_EQ(icons->size(), 360u);
  for (int n = 0; n < 360; ++n) {
    QListWidgetItem* item = List1()->item(n);
    EXPECT_EQ(Text(item->text()), IntToStr(int64_t(n / 9 + 1))) << n;
    EXPECT_EQ(item->data(Qt::UserRole).toInt(), n);
    EXPECT_EQ(item->icon().cacheKey(), (*icons)[size_t(n)].cacheKey()) << n;
  }
  EXPECT_EQ(List2()->count(), 0);
  EXPECT_EQ(Progress()->maximum(), 40);
  EXPECT_EQ(Progress()->value(), 40);
  EXPECT_EQ(TrainText(), "207 Neurons used.");
  EXPECT_FALSE(TrainButton()->isEnabled());
  EXPECT_TRUE(RecognizeButton()->isEnabled());
  EXPECT_TRUE(List1()->updatesEnabled()) << "the update bracket is closed";

  RecognizeButton()->click();
  QApplication::processEvents();
  ASSERT_TRUE(FReports.empty()) << FReports.front();
  ASSERT_EQ(List2()->count(), 40);
  ASSERT_EQ(icons->size(), 400u);
  THeadlessFaceWindow memory;  // the same driver over an in-memory window
  memory.SetFacesFolder(cFaces);
  TForm1 reference(memory);
  reference.TrainButtonClick(nullptr);
  reference.RecognizeButtonClick(nullptr);
  for (int p = 1; p <= 40; ++p) {
    QListWidgetItem* item = List2()->item(p - 1);
    EXPECT_EQ(Text(item->text()), memory.Items(TFaceList::flListView2)[size_t(p - 1)].Caption) << p;
    EXPECT_EQ(item->data(Qt::UserRole).toInt(), 359 + p);
    EXPECT_EQ(item->icon().cacheKey(), (*icons)[size_t(359 + p)].cacheKey()) << p;
  }
  EXPECT_EQ(Text(List2()->item(1)->text()).rfind("Correct: 2 Distance: ", 0), 0u);
  // Every caption is the item's tool tip; the wrong verdicts, and only they,
  // are red.
  for (QListWidget* list : {List1(), List2()})
    for (int n = 0; n < list->count(); ++n) EXPECT_EQ(list->item(n)->toolTip(), list->item(n)->text()) << n;
  int wrong = 0;
  for (int p = 1; p <= 40; ++p) {
    const bool marked = memory.Items(TFaceList::flListView2)[size_t(p - 1)].Wrong;
    const QVariant colour = List2()->item(p - 1)->data(Qt::ForegroundRole);
    if (marked) {
      ++wrong;
      EXPECT_EQ(List2()->item(p - 1)->foreground().color(), QColor(255, 0, 0)) << p;
    } else {
      EXPECT_FALSE(colour.isValid()) << p << " has its own colour";
    }
  }
  EXPECT_EQ(wrong, 3);
  for (int n = 0; n < List1()->count(); ++n) EXPECT_FALSE(List1()->item(n)->data(Qt::ForegroundRole).isValid()) << n;
  ExpectWholeAndApart("after both passes");
  EXPECT_EQ(RecognizeText(), "3 errors of 40 faces - 92.5% correct");
  EXPECT_EQ(RecognizeText(), memory.LabelText(TFaceLabel::flbRecognizeLabel));
  EXPECT_EQ(TrainText(), "207 Neurons used.");
  EXPECT_FALSE(RecognizeButton()->isEnabled());
  EXPECT_FALSE(TrainButton()->isEnabled());
  EXPECT_EQ(Progress()->value(), 40);
  EXPECT_EQ(List1()->count(), 360);
}

// Taller and wider: the lists grow in height only, buttons, status labels
// and progress bar move down with the bottom edge, and only the progress bar
// grows in width.
TEST_F(WindowTest, ResizingFollowsTheAnchors) {
  struct TRow {
    const char* Name;
    QRect Expected;  // at 649 + 100 x 423 + 80
  };
  const TRow rows[] = {
      {"Label1", QRect(8, 6, -1, 13)},          {"Label2", QRect(319, 6, -1, 13)},
      {"RecognizeLabel", QRect(401, 456, -1, 13)}, {"TrainLabel", QRect(89, 456, -1, 13)},
      {"ListView1", QRect(8, 22, 305, 423)},    {"TrainButton", QRect(8, 451, 75, 25)},
      {"RecognizeButton", QRect(319, 451, 75, 25)}, {"ProgressBar1", QRect(0, 486, 749, 17)},
      {"ListView2", QRect(319, 22, 314, 423)},
  };
  Window()->resize(749, 503);
  QApplication::processEvents();
  EXPECT_EQ(FForm->GetClientWidth(), 749);
  EXPECT_EQ(FForm->GetClientHeight(), 503);
  for (const TRow& r : rows) {
    auto* control = dynamic_cast<TControl*>(FForm->FindComponent(r.Name));
    ASSERT_NE(control, nullptr) << r.Name;
    const QRect g = FBinding->WidgetOf(control)->geometry();
    EXPECT_EQ(g.x(), r.Expected.x()) << r.Name;
    EXPECT_EQ(g.y(), r.Expected.y()) << r.Name;
    EXPECT_EQ(g.height(), r.Expected.height()) << r.Name;
    if (r.Expected.width() >= 0) {  // labels take their text's width
      EXPECT_EQ(g.width(), r.Expected.width()) << r.Name;
    }
    EXPECT_EQ(control->GetTop(), g.y()) << r.Name;
    EXPECT_EQ(control->GetHeight(), g.height()) << r.Name;
  }
  // Back to the design size: everything where the layout put it.
  Window()->resize(649, 423);
  QApplication::processEvents();
  EXPECT_EQ(FBinding->WidgetOf(FForm->ListView1)->geometry(), QRect(8, 22, 305, 343));
  EXPECT_EQ(FBinding->WidgetOf(FForm->ProgressBar1)->geometry(), QRect(0, 406, 649, 17));
  EXPECT_EQ(FBinding->WidgetOf(FForm->TrainButton)->geometry(), QRect(8, 371, 75, 25));
}

// The window never gets smaller than its smallest size, at which every
// control is whole and apart from the others; a label whose text outgrows
// the window widens it.
TEST_F(WindowTest, SmallestSizeKeepsTheControlsWholeAndApart) {
  const QSize smallest(FForm->MinClientWidth(), FForm->MinClientHeight());
  EXPECT_EQ(Window()->minimumSize(), smallest);
  EXPECT_GE(smallest.width(), 649);
  const struct {
    QSize Asked, Expected;
  } rows[] = {
      {QSize(200, 80), smallest},       {QSize(1, 1), smallest},
      {QSize(649, 100), smallest},      {QSize(300, 600), QSize(smallest.width(), 600)},
      {QSize(900, 500), QSize(900, 500)},
  };
  for (const auto& r : rows) {
    Window()->resize(r.Asked);
    QApplication::processEvents();
    const std::string when = std::to_string(r.Asked.width()) + " x " + std::to_string(r.Asked.height());
    EXPECT_EQ(Window()->size(), r.Expected) << when;
    EXPECT_EQ(FForm->GetClientWidth(), r.Expected.width()) << when;
    EXPECT_EQ(FForm->GetClientHeight(), r.Expected.height()) << when;
    ExpectWholeAndApart(when);
  }
  Window()->resize(smallest);
  QApplication::processEvents();
  FForm->Window().SetLabelText(TFaceLabel::flbRecognizeLabel,
                               "40 errors of 40 faces - 0% correct, and a good deal more text than fits");
  QApplication::processEvents();
  EXPECT_GT(Window()->width(), smallest.width());
  ExpectWholeAndApart("with a long summary");
}

// A face folder that is missing or empty: the window is there, and the
// training pass reports the first picture it cannot open through the
// application's standard error report; the window stays usable.
TEST_F(WindowTest, MissingOrEmptyFaceFolderIsReportedByThePass) {
  const std::string empty = std::string(FR_TEST_TMP_DIR) + "/window_empty_faces";
  fs::remove_all(empty);
  fs::create_directories(empty);
  for (const std::string& folder : {std::string(FR_TEST_TMP_DIR) + "/window_no_such_faces", empty}) {
    FReports.clear();
    FForm->Window().SetFacesFolder(folder);
    TrainButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(FReports.size(), 1u) << folder;
    EXPECT_EQ(FReports[0].rfind("Cannot open file \"" + folder + "/Train_1_1.bmp\"", 0), 0u) << FReports[0];
    EXPECT_EQ(List1()->count(), 0) << folder;
    EXPECT_TRUE(TrainButton()->isEnabled()) << folder;
    EXPECT_FALSE(RecognizeButton()->isEnabled()) << folder;
    EXPECT_EQ(TrainText(), "Untrained") << folder;
  }
}

// A thumbnail shows its picture through the picture's palette, top row at
// the top; an index beyond a short palette shows black.
TEST_F(WindowTest, ThumbnailsShowThePictureThroughItsPalette) {
  TBitmap made;
  made.SetSize(32, 32);
  made.SetPalette({TRGBQuad{0, 0, 255, 0}, TRGBQuad{0, 160, 0, 0}, TRGBQuad{200, 40, 10, 0}});
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) made.ScanLine(y)[x] = y < 8 ? 0 : y < 16 ? 1 : y < 24 ? 2 : 9;
  const std::string file = std::string(FR_TEST_TMP_DIR) + "/window_colour_thumbnail.bmp";
  made.SaveToFile(file);
  TBitmap picture;
  FForm->Window().LoadPicture(picture, file);  // the two window operations of a pass
  FForm->Window().AddThumbnail(picture);
  const std::vector<QIcon>* icons = FBinding->IconsOf(FForm->ImageList1);
  ASSERT_NE(icons, nullptr);
  ASSERT_EQ(icons->size(), 1u);
  const QImage shown = icons->front().pixmap(32, 32).toImage();
  ASSERT_EQ(shown.size(), QSize(32, 32));
  const struct {
    int Y;
    QColor Colour;
  } rows[] = {{0, QColor(255, 0, 0)}, {12, QColor(0, 160, 0)}, {20, QColor(10, 40, 200)}, {31, QColor(0, 0, 0)}};
  for (const auto& r : rows)
    for (int x : {0, 17, 31}) EXPECT_EQ(shown.pixelColor(x, r.Y), r.Colour) << x << ", " << r.Y;
}

// A missing picture: its error goes to the standard error report, the pass
// stops there keeping what it did, and the window can train again.
TEST_F(WindowTest, MissingPictureIsReportedAndTheWindowStaysUsable) {
  const std::string dir = std::string(FR_TEST_TMP_DIR) + "/window_missing";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(cFaces))
    if (entry.path().filename() != "Train_3_4.bmp") fs::create_symlink(entry.path(), dir + "/" + entry.path().filename().string());
  FForm->Window().SetFacesFolder(dir);
  TrainButton()->click();
  QApplication::processEvents();
  ASSERT_EQ(FReports.size(), 1u);
  EXPECT_NE(FReports[0].find("Train_3_4.bmp"), std::string::npos) << FReports[0];
  EXPECT_EQ(List1()->count(), 2 * 9 + 3);
  EXPECT_EQ(Progress()->value(), 2);
  EXPECT_TRUE(List1()->updatesEnabled());
  EXPECT_TRUE(TrainButton()->isEnabled());
  EXPECT_FALSE(RecognizeButton()->isEnabled());
  EXPECT_EQ(TrainText(), "Untrained");

  FForm->Window().SetFacesFolder(cFaces);
  TrainButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(FReports.size(), 1u);
  EXPECT_EQ(List1()->count(), 21 + 360) << "a repeated pass adds to what is there";
  EXPECT_EQ(FBinding->IconsOf(FForm->ImageList1)->size(), 381u);
  EXPECT_TRUE(RecognizeButton()->isEnabled());
  EXPECT_FALSE(TrainButton()->isEnabled());
}

// Close-down in either order leaves nothing dangling: a form freed before its
// binding takes its window with it; a binding freed first leaves the form
// working without widgets.
TEST(WindowLifetimeTest, FormAndBindingFreedInEitherOrder) {
  TApplication::Instance().Initialize();
  {
    TQtBinding binding(gArgc, gArgv);
    std::unique_ptr<TForm1> form(TForm1::CreateFromLayout());
    binding.Bind(form.get());
    ASSERT_NE(binding.WidgetOf(form->TrainButton), nullptr);
    form.reset();
    EXPECT_EQ(binding.WidgetOf(nullptr), nullptr);
  }
  std::unique_ptr<TForm1> form(TForm1::CreateFromLayout());
  {
    TQtBinding binding(gArgc, gArgv);
    binding.Bind(form.get());
  }
  EXPECT_EQ(form->TrainButton->Peer(), nullptr);
  form->RecognizeButton->SetEnabled(true);
  form->TrainLabel->SetCaption("still here");
  EXPECT_EQ(form->TrainLabel->GetCaption(), "still here");
}

}  // namespace

int main(int argc, char** argv) {
  // No display is needed: Qt draws into memory, the same on every machine.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
