// The main window's stored layout without a toolkit: what the embedded
// layout makes, that it is written back and read again unchanged, how the
// controls follow the client area, and layouts that cannot make the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "component/core/CmFiler.h"
#include "component/core/CmTextLayout.h"

namespace {

std::unique_ptr<TForm1> Load() { return std::unique_ptr<TForm1>(TForm1::CreateFromLayout()); }

// Looks a control up by name and casts it to TControl, giving null when the name is missing or
// names something else. EXPECT_NE only records the failure and goes on, so callers must stop on
// null themselves, as the row loop does with ASSERT_NE.
TControl* ControlOf(TForm1& AForm, const char* AName) {
  auto* c = dynamic_cast<TControl*>(AForm.FindComponent(AName));
  EXPECT_NE(c, nullptr) << AName;
  return c;
}

// Checks what the embedded layout makes: the window's own settings, each control's stored geometry
// and flags, the image list, the handlers bound by name, and the network's stored settings.
TEST(StoredLayout, MakesTheWindowAndItsSettings) {
  std::unique_ptr<TForm1> form = Load();
  EXPECT_EQ(form->GetName(), "Form1");
  EXPECT_EQ(form->GetCaption(), "Face recognition demo");
  EXPECT_EQ(form->GetLeft(), 100);
  EXPECT_EQ(form->GetTop(), 100);
  EXPECT_EQ(form->GetClientWidth(), 649);
  EXPECT_EQ(form->GetClientHeight(), 423);
  EXPECT_EQ(form->GetDesignSize()->GetWidth(), 649);
  EXPECT_EQ(form->GetDesignSize()->GetHeight(), 423);
  EXPECT_EQ(form->GetColor(), clBtnFace);
  EXPECT_EQ(form->GetFont()->GetName(), "Tahoma");
  EXPECT_EQ(form->GetFont()->GetHeight(), -11);
  EXPECT_EQ(form->GetFont()->GetColor(), clWindowText);
  EXPECT_EQ(form->GetFont()->GetCharset(), DEFAULT_CHARSET);
  EXPECT_EQ(form->GetFont()->GetStyle(), 0u);
  EXPECT_EQ(form->GetTextHeight(), 13);
  EXPECT_EQ(form->GetPixelsPerInch(), 96);
  // The smallest window: the design width, and room for a row of thumbnails
  // in each list above the buttons.
  EXPECT_EQ(form->GetConstraints()->GetMinWidth(), 649);
  EXPECT_EQ(form->GetConstraints()->GetMinHeight(), 160);
  EXPECT_EQ(form->MinClientWidth(), 649);
  EXPECT_EQ(form->MinClientHeight(), 160);

  // The bottom row of buttons and labels is anchored left and bottom, so it moves with the height.
  // The lists add top, so they stretch in height but keep their width.
  const TAnchors lb = AnchorBit(akLeft) | AnchorBit(akBottom);
  const TAnchors ltb = AnchorBit(akLeft) | AnchorBit(akTop) | AnchorBit(akBottom);
  // One row per control, in the order the layout stores them. TabOrder is compared only where the
  // control casts to TWinControl, so the -1 of the label rows is never checked.
  const struct {
    const char* Name;
    const char* Class;
    int32_t Left, Top, Width, Height;
    TAnchors Anchors;
    TAlign Align;
    const char* Caption;
    bool Enabled;
    int32_t TabOrder;
  } rows[] = {
      {"Label1", "TLabel", 8, 6, 235, 13, cDefaultAnchors, alNone, "Training faces from AT&T Laboratories Cambridge:", true, -1},
      {"Label2", "TLabel", 319, 6, 252, 13, cDefaultAnchors, alNone, "Recognized faces from AT&T Laboratories Cambridge:", true, -1},
      {"RecognizeLabel", "TLabel", 401, 376, 164, 13, lb, alNone, "Click Recognize to see the results.", true, -1},
      {"TrainLabel", "TLabel", 89, 376, 47, 13, lb, alNone, "Untrained", true, -1},
      {"ListView1", "TListView", 8, 22, 305, 343, ltb, alNone, "", true, 0},
      {"TrainButton", "TButton", 8, 371, 75, 25, lb, alNone, "Train", true, 1},
      {"RecognizeButton", "TButton", 319, 371, 75, 25, lb, alNone, "Recognize", false, 2},
      {"ProgressBar1", "TProgressBar", 0, 406, 649, 17, cDefaultAnchors, alBottom, "", true, 3},
      {"ListView2", "TListView", 319, 22, 314, 343, ltb, alNone, "", true, 4},
  };
  // Made in the stored order; the image list and the network follow.
  ASSERT_EQ(form->ComponentCount(), 11);
  // Row i must have component index i, which checks the stored order. With the count of 11
  // asserted above, indices 9 and 10 are left for the image list and the network, checked below.
  for (int32_t i = 0; i < 9; ++i) {
    const auto& r = rows[i];
    TControl* c = ControlOf(*form, r.Name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetComponentIndex(), i) << r.Name;
    EXPECT_EQ(c->ClassName(), r.Class) << r.Name;
    EXPECT_EQ(c->GetLeft(), r.Left) << r.Name;
    EXPECT_EQ(c->GetTop(), r.Top) << r.Name;
    EXPECT_EQ(c->GetWidth(), r.Width) << r.Name;
    EXPECT_EQ(c->GetHeight(), r.Height) << r.Name;
    EXPECT_EQ(c->GetAnchors(), r.Anchors) << r.Name;
    EXPECT_EQ(c->GetAlign(), r.Align) << r.Name;
    EXPECT_EQ(c->GetCaption(), r.Caption) << r.Name;
    EXPECT_EQ(c->GetEnabled(), r.Enabled) << r.Name;
    EXPECT_TRUE(c->GetVisible()) << r.Name;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      EXPECT_EQ(w->GetTabOrder(), r.TabOrder) << r.Name;
    }
  }
  EXPECT_EQ(form->ImageList1->GetComponentIndex(), 9);
  EXPECT_EQ(form->ImageList1->GetWidth(), 32);
  EXPECT_EQ(form->ImageList1->GetHeight(), 32);
  EXPECT_EQ(form->ImageList1->GetDesignLeft(), 32);
  EXPECT_EQ(form->ImageList1->GetDesignTop(), 40);
  // Both lists point at the same image list, so the stored reference was resolved to the component
  // made from this layout.
  EXPECT_EQ(form->ListView1->GetLargeImages(), form->ImageList1);
  EXPECT_EQ(form->ListView2->GetLargeImages(), form->ImageList1);
  EXPECT_EQ(form->ProgressBar1->GetMin(), 0);
  EXPECT_EQ(form->ProgressBar1->GetMax(), 100);
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
  // Handlers bound by name.
  EXPECT_EQ(form->TrainButton->GetOnClick().Name, "TrainButtonClick");
  // The bound Data is this form, so a click reaches this instance's handler.
  EXPECT_EQ(form->TrainButton->GetOnClick().Data, form.get());
  EXPECT_EQ(form->RecognizeButton->GetOnClick().Name, "RecognizeButtonClick");

  // The network is the last component. Its influence fields, 2 and 300, are the ones the report
  // test sets when it trains a network of its own.
  TNrRadialBasisFunctionNetwork* network = form->NrRadialBasisFunctionNetwork1;
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(network->GetComponentIndex(), 10);
  EXPECT_EQ(network->GetName(), "NrRadialBasisFunctionNetwork1");
  EXPECT_EQ(network->GetMinInfluenceField(), 2);
  EXPECT_EQ(network->GetMaxInfluenceField(), 300);
  EXPECT_FALSE(network->GetBackground()->GetEnabled());
  EXPECT_EQ(network->GetBackground()->GetCategory(), 0);
  EXPECT_EQ(network->GetOnResult().Name, "NrRadialBasisFunctionNetwork1Result");
  EXPECT_EQ(network->GetDesignLeft(), 96);
  EXPECT_EQ(network->GetDesignTop(), 40);
}

// Compares every stored property of A and B (sub-objects by their
// properties, components they refer to by name, events by handler name).
void ExpectSameStored(TPersistent* A, TPersistent* B, const std::string& APath) {
  // ASSERT_EQ leaves only this call, so a class mismatch deep in the tree stops that branch while
  // the caller goes on comparing.
  ASSERT_EQ(A->ClassName(), B->ClassName()) << APath;
  for (const TPropInfo* p : A->ClassType().Properties()) {
    // Only properties the writer stores count. Anything not stored is not expected to survive a
    // round trip.
    if (!p->IsStored(A)) continue;
    const std::string where = APath + "." + p->Name;
    switch (p->Kind()) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkInt64:
      case TTypeKind::tkEnumeration:
      case TTypeKind::tkSet:
        EXPECT_EQ(p->GetOrd(A), p->GetOrd(B)) << where;
        break;
      case TTypeKind::tkFloat:
        EXPECT_EQ(p->GetFloat(A), p->GetFloat(B)) << where;
        break;
      case TTypeKind::tkString:
        EXPECT_EQ(p->GetStr(A), p->GetStr(B)) << where;
        break;
      // Two forms never share handler Data, so only the handler name and whether Data is set at
      // all are compared.
      case TTypeKind::tkMethod:
        EXPECT_EQ(p->GetEventBinding(A).Name, p->GetEventBinding(B).Name) << where;
        EXPECT_EQ(static_cast<bool>(p->GetEventBinding(A).Data), static_cast<bool>(p->GetEventBinding(B).Data)) << where;
        break;
      // An object property that is a component is a reference to something owned elsewhere and is
      // compared by name only. Other objects are owned sub-objects and are compared property by
      // property, recursively.
      case TTypeKind::tkClass: {
        TPersistent* a = p->GetObj(A);
        TPersistent* b = p->GetObj(B);
        ASSERT_EQ(a == nullptr, b == nullptr) << where;
        if (a == nullptr) break;
        if (auto* ca = dynamic_cast<TComponent*>(a))
          EXPECT_EQ(ca->GetName(), dynamic_cast<TComponent*>(b)->GetName()) << where;
        else
          ExpectSameStored(a, b, where);
        break;
      }
    }
  }
  // Beyond properties, a component must match in name, design position and owned components. The
  // owned components are compared in order, with paths such as "Form1/ListView1".
  auto* ca = dynamic_cast<TComponent*>(A);
  auto* cb = dynamic_cast<TComponent*>(B);
  if (ca == nullptr) return;
  EXPECT_EQ(ca->GetName(), cb->GetName()) << APath;
  EXPECT_EQ(ca->GetDesignLeft(), cb->GetDesignLeft()) << APath;
  EXPECT_EQ(ca->GetDesignTop(), cb->GetDesignTop()) << APath;
  ASSERT_EQ(ca->ComponentCount(), cb->ComponentCount()) << APath;
  for (int32_t i = 0; i < ca->ComponentCount(); ++i)
    ExpectSameStored(ca->Components(i), cb->Components(i), APath + "/" + ca->Components(i)->GetName());
}

// Round trip: write the loaded window, read it back into a new one, compare every stored value,
// then write again and require the same bytes.
TEST(StoredLayout, WrittenAgainAndReadBackGivesTheSameForm) {
  std::unique_ptr<TForm1> first = Load();
  TMemoryStream written;
  WriteComponentToStream(written, first.get());
  // The zero category of the background travels in its "_Floats" list.
  const std::string bytes(written.Data().begin(), written.Data().end());
  // The background's category of 0 must appear in the written bytes; reading it back must give 0
  // again.
  EXPECT_NE(bytes.find("Background._Floats"), std::string::npos);
  // The stream is rewound after writing, otherwise the reader would start at its end.
  written.SetPosition(0);
  std::unique_ptr<TForm1> second(TForm1::CreateFromStream(written));
  ExpectSameStored(first.get(), second.get(), "Form1");
  EXPECT_EQ(second->NrRadialBasisFunctionNetwork1->GetBackground()->GetCategory(), 0);
  EXPECT_EQ(second->ListView2->GetLargeImages(), second->ImageList1);
  TMemoryStream again;
  WriteComponentToStream(again, second.get());
  EXPECT_EQ(again.Data(), written.Data()) << "writing is stable";
  // The second form's handlers are its own.
  EXPECT_EQ(second->TrainButton->GetOnClick().Data, second.get());
}

// Taller, wider, narrower: anchored sides keep their distance, both lists
// grow in height only, the progress bar spans the width at the bottom.
TEST(StoredLayout, ControlsFollowTheClientArea) {
  struct TRow {
    int32_t Width, Height;
  };
  // Each size gets a fresh window, so no resize builds on another. For 749x503, dy is 80: the
  // lists become 423 high, the buttons sit at 451 and the progress bar at 486, 749 wide. 649x423
  // is the design size, so dy is 0 and nothing moves. The expectations use the requested size
  // unchanged, even 600 wide, below the minimum width.
  for (const TRow size : {TRow{749, 503}, TRow{649, 623}, TRow{900, 423}, TRow{600, 400}, TRow{649, 423}}) {
    std::unique_ptr<TForm1> form = Load();
    form->SetClientSize(size.Width, size.Height);
    const int32_t dy = size.Height - 423;
    const std::string at = std::to_string(size.Width) + "x" + std::to_string(size.Height);
    for (TListView* list : {form->ListView1, form->ListView2}) {
      EXPECT_EQ(list->GetTop(), 22) << at;
      EXPECT_EQ(list->GetHeight(), 343 + dy) << at;
    }
    // The lists have no right anchor, so their widths stay 305 and 314 even at 900 wide.
    EXPECT_EQ(form->ListView1->GetWidth(), 305) << at;
    EXPECT_EQ(form->ListView2->GetWidth(), 314) << at;
    EXPECT_EQ(form->ListView2->GetLeft(), 319) << at;
    for (TControl* c : std::initializer_list<TControl*>{form->TrainButton, form->RecognizeButton})
      EXPECT_EQ(c->GetTop(), 371 + dy) << at << " " << c->GetName();
    for (TControl* c : std::initializer_list<TControl*>{form->TrainLabel, form->RecognizeLabel})
      EXPECT_EQ(c->GetTop(), 376 + dy) << at << " " << c->GetName();
    EXPECT_EQ(form->RecognizeLabel->GetLeft(), 401) << at;
    EXPECT_EQ(form->Label1->GetTop(), 6) << at;
    EXPECT_EQ(form->Label2->GetLeft(), 319) << at;
    EXPECT_EQ(form->ProgressBar1->GetLeft(), 0) << at;
    // The progress bar is aligned to the bottom, so it always takes the last 17 rows and the full
    // client width.
    EXPECT_EQ(form->ProgressBar1->GetTop(), size.Height - 17) << at;
    EXPECT_EQ(form->ProgressBar1->GetWidth(), size.Width) << at;
    EXPECT_EQ(form->ProgressBar1->GetHeight(), 17) << at;
  }
}

// A layout stored at a design size other than its client size moves its
// anchored controls once, when it is loaded; stored again it keeps them
// there, so a second load leaves every control where the first put it. Also
// when the stored client width is below 0 (taken as 0).
TEST(StoredLayout, StoringAndLoadingAgainKeepsEveryControlWhereItIs) {
  // Registers the classes so the reader can create TForm, TButton and TListView from the names
  // stored in the text.
  TForm1::RegisterClasses();
  struct TGeometry {
    int32_t Left, Top, Width, Height;
    bool operator==(const TGeometry&) const = default;
  };
  // Each stored client size differs from the 649x423 design size. Height 500 gives dy 77: the
  // button's top becomes 371 + 77 = 448 and the list's height 343 + 77 = 420. Width 700 gives a
  // list width of 305 + 51 = 356, because the list is anchored right. With width -2423, taken as
  // 0, the list width would be 305 - 649, and the row expects 0.
  const struct {
    const char* ClientWidth;
    TGeometry Button, List;
  } rows[] = {
      {"700", {8, 448, 75, 25}, {8, 22, 356, 420}},
      {"-2423", {8, 448, 75, 25}, {8, 22, 0, 420}},
  };
  // A missing control yields an empty geometry, so the comparison fails instead of dereferencing
  // null.
  const auto geometry = [](TForm& AForm, const char* AName) {
    auto* c = dynamic_cast<TControl*>(AForm.FindComponent(AName));
    EXPECT_NE(c, nullptr) << AName;
    return c == nullptr ? TGeometry{} : TGeometry{c->GetLeft(), c->GetTop(), c->GetWidth(), c->GetHeight()};
  };
  for (const auto& row : rows) {
    TMemoryStream layout;
    TextLayoutToBinary(std::string("object Form1: TForm\n"
                                   "  ClientHeight = 500\n  ClientWidth = ") +
                           row.ClientWidth +
                           "\n  DesignSize.Width = 649\n  DesignSize.Height = 423\n"
                           "  object B: TButton\n    Left = 8\n    Top = 371\n    Width = 75\n    Height = 25\n"
                           "    Anchors = [akLeft, akBottom]\n  end\n"
                           "  object L: TListView\n    Left = 8\n    Top = 22\n    Width = 305\n    Height = 343\n"
                           "    Anchors = [akLeft, akTop, akRight, akBottom]\n  end\n"
                           "end\n",
                       layout, "moved.layout");
    std::vector<uint8_t> stored = layout.Data();
    // Each load reads what the previous load wrote. The first load moves the anchored controls;
    // from the second load on, writing must reproduce the bytes it read, which shows nothing moves
    // again.
    for (int load = 1; load <= 3; ++load) {
      // A plain TForm is used so the reader does not demand the demo window's controls.
      std::unique_ptr<TForm> form(CreateComponent<TForm>(nullptr));
      TMemoryStream in(stored);
      ReadComponentFromStream(in, form.get());
      EXPECT_TRUE(geometry(*form, "B") == row.Button) << row.ClientWidth << ", load " << load;
      EXPECT_TRUE(geometry(*form, "L") == row.List) << row.ClientWidth << ", load " << load;
      TMemoryStream out;
      WriteComponentToStream(out, form.get());
      // The first load's output holds the moved positions, while its input held the stored ones,
      // so it is not compared.
      if (load > 1) {
        EXPECT_EQ(out.Data(), stored) << row.ClientWidth << ", stored again after load " << load;
      }
      stored = out.Data();
    }
  }
}

// A layout read into the existing window that changes only its client size:
// the controls it does not hold follow the new size as well, and the window
// stored and loaded anew stands the same.
TEST(StoredLayout, ControlsNotInALayoutReadIntoTheWindowFollowItsNewClientSize) {
  // The layout text sets only the client size, 700x500, so every control must be moved from the
  // window's current positions, with dy = 500 - 423 = 77.
  std::unique_ptr<TForm1> form = Load();
  TMemoryStream layout;
  TextLayoutToBinary("object Form1: TForm1\n  ClientHeight = 500\n  ClientWidth = 700\nend\n", layout, "size.layout");
  layout.SetPosition(0);
  ReadComponentFromStream(layout, form.get());
  EXPECT_EQ(form->TrainButton->GetTop(), 371 + 77);
  EXPECT_EQ(form->ListView1->GetHeight(), 343 + 77);
  EXPECT_EQ(form->ProgressBar1->GetTop(), 500 - 17);
  EXPECT_EQ(form->ProgressBar1->GetWidth(), 700);
  TMemoryStream stored;
  WriteComponentToStream(stored, form.get());
  stored.SetPosition(0);
  std::unique_ptr<TForm1> again(TForm1::CreateFromStream(stored));
  // Every control is looked up by name in the reloaded window and must stand exactly where it
  // stood after the resize.
  for (TControl* c : form->Controls()) {
    auto* other = dynamic_cast<TControl*>(again->FindComponent(c->GetName()));
    ASSERT_NE(other, nullptr) << c->GetName();
    EXPECT_EQ(other->GetTop(), c->GetTop()) << c->GetName();
    EXPECT_EQ(other->GetLeft(), c->GetLeft()) << c->GetName();
    EXPECT_EQ(other->GetWidth(), c->GetWidth()) << c->GetName();
    EXPECT_EQ(other->GetHeight(), c->GetHeight()) << c->GetName();
  }
}

// A window that raises in its Loaded (here: a stored TForm1 with no
// properties and no controls, 14 bytes) is freed again by the reader; under
// AddressSanitizer a leak would show.
TEST(StoredLayout, AWindowWhoseLoadedRaisesIsFreed) {
  TForm1::RegisterClasses();
  TMemoryStream in(std::vector<uint8_t>{0x54, 0x50, 0x46, 0x30, 0x06, 0x54, 0x46, 0x6F, 0x72, 0x6D, 0x31, 0x00, 0x00, 0x00});
  // Reading is expected to throw from Loaded. Returning a window counts as a failure, and the
  // unique_ptr then frees it.
  try {
    // On a throw, root is never assigned, so freeing the half-made window is up to the reader.
    std::unique_ptr<TComponent> root(ReadComponentFromStream(in));
    ADD_FAILURE() << "made a window without controls";
  } catch (const EComponentError& e) {
    EXPECT_NE(std::string(e.what()).find("has no component ListView1"), std::string::npos) << e.what();
  }
}

// A layout that cannot make the window is refused with the reason; nothing
// of the half-made form is left.
TEST(StoredLayout, LayoutsThatCannotMakeTheWindow) {
  // Each bad layout is paired with a part of the message the refusal must carry.
  const struct {
    const char* Text;
    const char* Says;
  } rows[] = {
      {"object Form1: TForm1\nend", "has no component ListView1"},
      {"object Form1: TForm1\n  object ListView1: TLabel\n  end\nend", "ListView1 of Form1 is a TLabel, not a TListView"},
      {"object Form1: TForm1\n  object X: TNoSuchControl\n  end\nend", "TNoSuchControl is not registered"},
      {"object Form1: TForm1\n  object B: TButton\n    OnClick = NoSuchHandler\n  end\nend", "NoSuchHandler"},
      {"object Form1: TForm1\n  object L: TListView\n    LargeImages = Nothing\n  end\nend", "Nothing"},
  };
  for (const auto& r : rows) {
    TMemoryStream layout;
    TextLayoutToBinary(r.Text, layout, "bad.layout");
    layout.SetPosition(0);
    // Any Exception is accepted as long as its message contains the expected part.
    try {
      std::unique_ptr<TForm1> form(TForm1::CreateFromStream(layout));
      ADD_FAILURE() << "made a window from: " << r.Text;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(r.Says), std::string::npos) << e.what();
    }
  }
  // The embedded layout cut short: the reader's error.
  TMemoryStream whole = TForm1::EmbeddedLayout();
  // Prefixes of 0, 3 and 40 bytes, half, and all but the last byte must each raise EReadError in
  // particular, not just any error.
  for (size_t keep : {size_t(0), size_t(3), size_t(40), whole.Data().size() / 2, whole.Data().size() - 1}) {
    TMemoryStream cut(std::vector<uint8_t>(whole.Data().begin(), whole.Data().begin() + ptrdiff_t(keep)));
    EXPECT_THROW(std::unique_ptr<TForm1>(TForm1::CreateFromStream(cut)), EReadError) << keep;
  }
}

}  // namespace
