// The control components without a toolkit: what they tell their peers,
// their ranges and errors, anchors and alignment, and the application's
// error report.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"

namespace {

// Records what a control tells it.
class TRecordingPeer : public TControlPeer {
 public:
  // Each notification is appended in arrival order, so the tests compare whole sequences. An index
  // of -1 marks a change that concerns no single item.
  void Changed(TPeerChange AChange, int32_t AIndex) override { Changes.emplace_back(AChange, AIndex); }
  void ControlDestroyed() override { Destroyed = true; }
  std::vector<std::pair<TPeerChange, int32_t>> Changes;
  bool Destroyed = false;
};

// Each test starts with a fresh form whose client area is 400 x 300. The anchor and constraint
// tests below compute their expected bounds from that size.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetClientSize(400, 300);
  }
  template <class T>
  T* Make(const char* AName) {
    T* c = CreateComponent<T>(FForm.get());
    c->SetName(AName);
    return c;
  }
  std::unique_ptr<TForm> FForm;
};

// Of two nested BeginUpdate/EndUpdate pairs, only the outermost begin and the final end report
// pcUpdate, so the four item changes are bracketed once. Caption and image index each report their
// own pcItemChanged for item 1. The third EndUpdate finds the count already at 0 and leaves it
// there without reporting.
TEST_F(ControlsTest, ListViewItemsUpdateBracketAndPeer) {
  auto* list = Make<TListView>("List");
  TRecordingPeer peer;
  list->SetPeer(&peer);
  list->BeginUpdate();
  list->BeginUpdate();
  EXPECT_EQ(list->AddItem(), 0);
  EXPECT_EQ(list->AddItem(), 1);
  list->SetItemCaption(1, "two");
  list->SetItemImageIndex(1, 7);
  list->EndUpdate();
  list->EndUpdate();
  list->EndUpdate();  // unmatched: nothing
  EXPECT_EQ(list->UpdateCount(), 0);
  const std::vector<std::pair<TPeerChange, int32_t>> expected = {
      {TPeerChange::pcUpdate, -1},      {TPeerChange::pcItemAdded, 0},   {TPeerChange::pcItemAdded, 1},
      {TPeerChange::pcItemChanged, 1},  {TPeerChange::pcItemChanged, 1}, {TPeerChange::pcUpdate, -1}};
  EXPECT_EQ(peer.Changes, expected);
  EXPECT_EQ(list->Item(1).Caption, "two");
  EXPECT_EQ(list->Item(1).ImageIndex, 7);
  EXPECT_EQ(list->Item(0).ImageIndex, -1);
  // With two items the valid indices are 0 and 1, so -1 and 2 probe both ends of the range for the
  // getter and both setters.
  for (int32_t bad : {-1, 2}) {
    EXPECT_THROW(list->Item(bad), ERangeError);
    EXPECT_THROW(list->SetItemCaption(bad, "x"), ERangeError);
    EXPECT_THROW(list->SetItemImageIndex(bad, 0), ERangeError);
  }
  // Deleting the list reports ControlDestroyed to the peer. The peer is a local, so it outlives
  // the list here.
  delete list;
  EXPECT_TRUE(peer.Destroyed);
}

// Both list views hold the same image list. Deleting that list clears the reference in each view,
// which then reads back nullptr.
TEST_F(ControlsTest, SharedImageListAndItsRelease) {
  auto* images = Make<TImageList>("Images");
  auto* a = Make<TListView>("A");
  auto* b = Make<TListView>("B");
  a->SetLargeImages(images);
  b->SetLargeImages(images);
  TBitmap picture;
  picture.SetSize(32, 32);
  // Pixels[0] reading 9 shows that the thumbnail copies the bitmap's storage order, where row 31
  // comes first. The 32 x 32 picture at one byte per pixel needs no row padding, so there are
  // exactly 1024 bytes.
  picture.ScanLine(31)[0] = 9;  // first byte of the storage
  EXPECT_EQ(images->Add(picture), 0);
  EXPECT_EQ(images->Add(picture), 1);
  EXPECT_EQ(images->Items(1).Width, 32);
  EXPECT_EQ(images->Items(1).Pixels.size(), 1024u);
  EXPECT_EQ(images->Items(1).Pixels[0], 9);
  EXPECT_THROW(images->Items(2), ERangeError);
  delete images;
  EXPECT_EQ(a->GetLargeImages(), nullptr);
  EXPECT_EQ(b->GetLargeImages(), nullptr);
}

// A thumbnail keeps its picture's palette: each pixel shows its palette
// entry, an index the palette lacks shows black, rows count from the top.
TEST_F(ControlsTest, ThumbnailShowsItsPixelsThroughThePalette) {
  auto* images = Make<TImageList>("Images");
  TBitmap picture;
  picture.SetSize(3, 2);  // rows padded to 4 bytes
  picture.SetPalette({TRGBQuad{0, 0, 255, 0}, TRGBQuad{255, 0, 0, 0}, TRGBQuad{0, 200, 10, 0}});
  const uint8_t top[] = {0, 1, 2};
  const uint8_t bottom[] = {2, 7, 1};  // 7: not in the palette
  std::copy(top, top + 3, picture.ScanLine(0));
  std::copy(bottom, bottom + 3, picture.ScanLine(1));
  images->Add(picture);
  // Each row of the table follows the copied bytes. The top row 0, 1, 2 shows palette entries 0,
  // 1, 2. The bottom row 2, 7, 1 shows entry 2, then black for index 7, then entry 1.
  const TImageList::TThumbnail& t = images->Items(0);
  ASSERT_EQ(t.Palette.size(), 3u);
  const struct {
    int32_t X, Y;
    TRGBQuad Color;
  } rows[] = {{0, 0, {0, 0, 255, 0}}, {1, 0, {255, 0, 0, 0}}, {2, 0, {0, 200, 10, 0}},
              {0, 1, {0, 200, 10, 0}}, {1, 1, {0, 0, 0, 0}},  {2, 1, {255, 0, 0, 0}}};
  for (const auto& r : rows) EXPECT_EQ(t.PixelColor(r.X, r.Y), r.Color) << r.X << ", " << r.Y;
  // These are the first coordinates just outside the 3 x 2 picture, on each side.
  for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {3, 0}, {0, -1}, {0, 2}})
    EXPECT_THROW(t.PixelColor(x, y), ERangeError) << x << ", " << y;
  // A thumbnail without pixels (an empty picture) has none to show.
  TImageList::TThumbnail empty;
  EXPECT_THROW(empty.PixelColor(0, 0), ERangeError);
}

// A new item starts with clWindowText. The peer is attached after AddItem, so only the colour
// change is recorded.
TEST_F(ControlsTest, ListItemTextColour) {
  auto* list = Make<TListView>("List");
  list->AddItem();
  EXPECT_EQ(list->Item(0).TextColor, clWindowText);
  TRecordingPeer peer;
  list->SetPeer(&peer);
  list->SetItemTextColor(0, clRed);
  EXPECT_EQ(list->Item(0).TextColor, clRed);
  const std::vector<std::pair<TPeerChange, int32_t>> expected = {{TPeerChange::pcItemChanged, 0}};
  EXPECT_EQ(peer.Changes, expected);
  EXPECT_THROW(list->SetItemTextColor(1, clRed), ERangeError);
  // The peer is detached before the local peer goes out of scope, because the list stays alive
  // with the form.
  list->SetPeer(nullptr);
}

// The smallest client size: the constraints, widened by every control whose
// right (bottom) edge does not follow the window; an auto-sized label that
// grows raises it and the form's peer hears of it.
TEST_F(ControlsTest, SmallestClientSizeFollowsConstraintsAndControls) {
  EXPECT_EQ(FForm->MinClientWidth(), 0);
  EXPECT_EQ(FForm->MinClientHeight(), 0);
  // The negative minimum height is stored as 0.
  FForm->GetConstraints()->SetMinWidth(120);
  FForm->GetConstraints()->SetMinHeight(-5);  // taken as no limit
  EXPECT_EQ(FForm->GetConstraints()->GetMinHeight(), 0);
  // The widths counted are 120 from the constraint, 150 from row 0, 40 from row 1 and 45 from row
  // 3; row 2 is anchored right and is left out. The heights counted are 30 from row 0 and 50 from
  // row 2. Row 1 is anchored to the bottom, row 3 grows with the window, and row 4 is
  // bottom-aligned, so none of these three count. The minimums are therefore 150 and 50.
  const struct {
    TAnchors Anchors;
    TAlign Align;
    int32_t Left, Top, Width, Height;
  } rows[] = {
      {cDefaultAnchors, alNone, 100, 10, 50, 20},                          // right 150, bottom 30
      {AnchorBit(akLeft) | AnchorBit(akBottom), alNone, 10, 200, 30, 25},  // right 40; moves down
      {AnchorBit(akRight) | AnchorBit(akTop), alNone, 300, 40, 90, 10},    // bottom 50; moves right
      {AnchorBit(akLeft) | AnchorBit(akTop) | AnchorBit(akBottom), alNone, 5, 50, 40, 400},  // right 45; grows
      {cDefaultAnchors, alBottom, 0, 0, 10, 17},                           // spans the bottom: neither
  };
  for (const auto& r : rows) {
    auto* c = CreateComponent<TLabel>(FForm.get());
    c->SetBounds(r.Left, r.Top, r.Width, r.Height);
    c->SetAnchors(r.Anchors);
    c->SetAlign(r.Align);
  }
  EXPECT_EQ(FForm->MinClientWidth(), 150);
  EXPECT_EQ(FForm->MinClientHeight(), 50);

  TRecordingPeer formPeer;
  FForm->SetPeer(&formPeer);
  // The changes are cleared after SetBounds so that only the effect of AdjustToText is checked.
  // Text of 260 x 15 at (20, 50) puts the right edge at 280 and the bottom at 65. Both exceed 150
  // and 50, so both minimums rise and the form's peer hears one pcConstraints.
  auto* label = Make<TLabel>("Status");
  label->SetBounds(20, 50, 40, 13);
  formPeer.Changes.clear();
  label->AdjustToText(260, 15);  // wider and taller than stored
  EXPECT_EQ(label->GetWidth(), 260);
  EXPECT_EQ(label->GetHeight(), 15);
  EXPECT_EQ(FForm->MinClientWidth(), 280);
  EXPECT_EQ(FForm->MinClientHeight(), 65);
  const std::vector<std::pair<TPeerChange, int32_t>> told = {{TPeerChange::pcConstraints, -1}};
  EXPECT_EQ(formPeer.Changes, told);
  label->AdjustToText(30, 9);  // narrower text: the width follows, the height stays
  EXPECT_EQ(label->GetWidth(), 30);
  EXPECT_EQ(label->GetHeight(), 15);
  // A hidden label no longer counts, so the minimum width falls back to the 150 of the first rows.
  label->SetVisible(false);
  EXPECT_EQ(FForm->MinClientWidth(), 150);
  // With AutoSize off, AdjustToText leaves the bounds unchanged.
  label->SetAutoSize(false);
  label->AdjustToText(500, 40);
  EXPECT_EQ(label->GetWidth(), 30);
  FForm->SetPeer(nullptr);
}

// The maximum defaults to 100 and every position is clamped into the range. Lowering the maximum
// to 40 pulls the position down with it. A minimum of 50, above the maximum, raises the maximum to
// 50, and the position follows.
TEST_F(ControlsTest, ProgressStaysWithinItsRange) {
  auto* bar = Make<TProgressBar>("Bar");
  EXPECT_EQ(bar->GetMax(), 100);
  bar->SetPosition(150);
  EXPECT_EQ(bar->GetPosition(), 100);
  bar->SetMax(40);
  EXPECT_EQ(bar->GetPosition(), 40);
  bar->SetPosition(-3);
  EXPECT_EQ(bar->GetPosition(), 0);
  bar->SetMin(50);
  EXPECT_EQ(bar->GetMax(), 50);
  EXPECT_EQ(bar->GetPosition(), 50);
}

// A disabled button's Click does not run the handler. The one call that does run receives the
// button as sender.
TEST_F(ControlsTest, ButtonClickRunsOnClickOnlyWhenEnabled) {
  auto* button = Make<TButton>("B");
  int clicks = 0;
  TObject* sender = nullptr;
  button->SetOnClick(TNotifyEvent([&](TObject* ASender) {
    ++clicks;
    sender = ASender;
  }));
  button->Click();
  button->SetEnabled(false);
  button->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, button);
}

// Anchors and alignment against a 400 x 300 client area made 500 x 360.
TEST_F(ControlsTest, AnchorsAndAlignmentFollowTheClientArea) {
  // The client area grows by 100 across and 60 down from a start of (10, 20, 30, 40). A bottom
  // anchor alone moves the top to 80. Top and bottom anchors stretch the height to 100. A right
  // anchor moves the left edge to 110. With no anchors the control keeps its centre: it moves by
  // half the growth, to (60, 50). Aligned controls span the width; alBottom sits at 360 - 40 =
  // 320.
  const struct {
    TAnchors Anchors;
    TAlign Align;
    int32_t Left, Top, Width, Height;  // expected after the resize
  } rows[] = {
      {cDefaultAnchors, alNone, 10, 20, 30, 40},
      {AnchorBit(akLeft) | AnchorBit(akBottom), alNone, 10, 80, 30, 40},
      {AnchorBit(akLeft) | AnchorBit(akTop) | AnchorBit(akBottom), alNone, 10, 20, 30, 100},
      {AnchorBit(akRight) | AnchorBit(akTop), alNone, 110, 20, 30, 40},
      {AnchorBit(akLeft) | AnchorBit(akRight) | AnchorBit(akTop) | AnchorBit(akBottom), alNone, 10, 20, 130, 100},
      {0, alNone, 60, 50, 30, 40},
      {cDefaultAnchors, alBottom, 0, 320, 500, 40},
      {cDefaultAnchors, alTop, 0, 0, 500, 40},
      {cDefaultAnchors, alClient, 0, 0, 500, 360},
  };
  std::vector<TControl*> controls;
  for (const auto& r : rows) {
    auto* c = CreateComponent<TLabel>(FForm.get());
    c->SetBounds(10, 20, 30, 40);
    c->SetAnchors(r.Anchors);
    c->SetAlign(r.Align);
    controls.push_back(c);
  }
  FForm->SetClientSize(500, 360);
  for (size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(controls[i]->GetLeft(), rows[i].Left) << i;
    EXPECT_EQ(controls[i]->GetTop(), rows[i].Top) << i;
    EXPECT_EQ(controls[i]->GetWidth(), rows[i].Width) << i;
    EXPECT_EQ(controls[i]->GetHeight(), rows[i].Height) << i;
  }
  // Back to the first size: every control where it was placed.
  FForm->SetClientSize(400, 300);
  EXPECT_EQ(controls[2]->GetHeight(), 40);
  EXPECT_EQ(controls[1]->GetTop(), 20);
  // Back at a height of 300, the bottom-aligned control returns to 300 - 40 = 260 and to the full
  // width of 400.
  EXPECT_EQ(controls[6]->GetTop(), 260);
  EXPECT_EQ(controls[6]->GetWidth(), 400);
  // A client area smaller than a control: sizes stop at 0.
  FForm->SetClientSize(0, 0);
  // Control 2's height, 40 - 300, and control 4's width, 30 - 400, would be negative, so both stop
  // at 0.
  EXPECT_EQ(controls[2]->GetHeight(), 0);
  EXPECT_EQ(controls[4]->GetWidth(), 0);
}

// HandleEvent catches whatever the handler throws and passes one text to the reporter. For the two
// exception objects the text is their message; for the thrown int it is "Unknown error". A handler
// that returns normally reports nothing. The reporter is cleared afterwards because the
// application is a single shared instance and the lambda captures a local vector.
TEST(ApplicationTest, HandleEventReportsWhatTheHandlerThrows) {
  TApplication& application = TApplication::Instance();
  std::vector<std::string> reports;
  application.SetExceptionReporter([&](const std::string& AMessage) { reports.push_back(AMessage); });
  application.HandleEvent([] { throw EFOpenError("Cannot open file \"x.bmp\""); });
  application.HandleEvent([] { throw std::runtime_error("plain"); });
  application.HandleEvent([] { throw 42; });
  application.HandleEvent([] {});
  application.SetExceptionReporter(nullptr);
  const std::vector<std::string> expected = {"Cannot open file \"x.bmp\"", "plain", "Unknown error"};
  EXPECT_EQ(reports, expected);
}

}  // namespace
