/*
 * Implements the control toolkit's behaviour and its property metadata: forms, plain and windowed
 * controls, labels, buttons, image lists, list views and progress bars. Each StaticClass builds
 * one function-local TClassInfo on first call, naming the streamed properties with their getters,
 * setters and defaults. A control keeps its bounds plus an anchor origin, meaning its bounds and
 * the form's client size when they were last set. When the form's client size changes or loading
 * ends, ParentResized derives new bounds from the control's Align or anchors, measured from that
 * origin. Changes reach a peer through NotifyPeer or Changed, and ConstraintsChanged tells the
 * form's peer when its minimum size may have moved.
 */
#include "platform/Controls.h"

#include <algorithm>

// Built once on first call and shared by every caller; ANSI_CHARSET is given as the literal 0
// rather than a named constant.
const std::vector<TNamedConstant>& ToolkitConstants() {
  static const std::vector<TNamedConstant> constants = {
      {"clBlack", clBlack},         {"clWhite", clWhite},         {"clRed", clRed},
      {"clBtnFace", clBtnFace},     {"clWindowText", clWindowText}, {"clWindow", clWindow},
      {"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"ANSI_CHARSET", 0},
  };
  return constants;
}

// Held as a static reference so TypeInfoAnchors and every property that uses it share one enum
// type info.
const TTypeInfo& TypeInfoAnchorKind() {
  static const TTypeInfo& t = MakeEnumTypeInfo("TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"});
  return t;
}
const TTypeInfo& TypeInfoAnchors() {
  static const TTypeInfo& t = MakeSetTypeInfo("TAnchors", TypeInfoAnchorKind());
  return t;
}
const TTypeInfo& TypeInfoAlign() {
  static const TTypeInfo& t =
      MakeEnumTypeInfo("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"});
  return t;
}
namespace {
// Visible to this file only; the Style property of TFont is the one user shown here.
const TTypeInfo& TypeInfoFontStyles() {
  static const TTypeInfo& element = MakeEnumTypeInfo("TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
  static const TTypeInfo& t = MakeSetTypeInfo("TFontStyles", element);
  return t;
}
}  // namespace

// ---------------------------------------------------------------------------

const TClassInfo& TDesignSize::StaticClass() {
  // Width and Height are read for storing through GetStoredWidth and GetStoredHeight, not FWidth
  // and FHeight, so a saved layout records the owner form's current client size once loading is
  // over.
  static const TClassInfo info = TClassBuilder<TDesignSize>("TDesignSize", &TPersistent::StaticClass())
                                     .Integer("Width", &TDesignSize::GetStoredWidth, &TDesignSize::SetWidth)
                                     .Default(0)
                                     .Integer("Height", &TDesignSize::GetStoredHeight, &TDesignSize::SetHeight)
                                     .Default(0)
                                     .Build();
  return info;
}

// True only for a TForm owner that is not loading; while loading, the values just read stay in
// FWidth and FHeight for TControl::Loaded to use.
bool TDesignSize::FollowsClientSize() const {
  const auto* form = dynamic_cast<const TForm*>(FOwner);
  // Also a client size of 0: the controls were placed against it.
  return form != nullptr && !form->HasState(TComponentStateFlag::csLoading);
}

int32_t TDesignSize::GetStoredWidth() const {
  // The static_cast relies on FollowsClientSize having already confirmed through dynamic_cast that
  // FOwner is a TForm.
  return FollowsClientSize() ? static_cast<const TForm*>(FOwner)->GetClientWidth() : FWidth;
}

int32_t TDesignSize::GetStoredHeight() const {
  return FollowsClientSize() ? static_cast<const TForm*>(FOwner)->GetClientHeight() : FHeight;
}

const TClassInfo& TSizeConstraints::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TSizeConstraints>("TSizeConstraints", &TPersistent::StaticClass())
          .Integer("MinHeight", &TSizeConstraints::GetMinHeight, &TSizeConstraints::SetMinHeight)
          .Default(0)
          .Integer("MinWidth", &TSizeConstraints::GetMinWidth, &TSizeConstraints::SetMinWidth)
          .Default(0)
          .Build();
  return info;
}

void TSizeConstraints::SetMinWidth(int32_t AValue) {
  // Negative values are stored as 0, so SetMinWidth(-5) keeps 0; the form is told because
  // MinClientWidth starts from this value.
  FMinWidth = std::max(AValue, 0);
  if (auto* form = dynamic_cast<TForm*>(FOwner)) form->ConstraintsChanged();
}

void TSizeConstraints::SetMinHeight(int32_t AValue) {
  FMinHeight = std::max(AValue, 0);
  if (auto* form = dynamic_cast<TForm*>(FOwner)) form->ConstraintsChanged();
}

const TClassInfo& TFont::StaticClass() {
  // Every property is stored, so that a layout says exactly which font it
  // was made with.
  static const TClassInfo info = TClassBuilder<TFont>("TFont", &TPersistent::StaticClass())
                                     .Integer("Charset", &TFont::GetCharset, &TFont::SetCharset)
                                     .Integer("Color", &TFont::GetColor, &TFont::SetColor)
                                     .Integer("Height", &TFont::GetHeight, &TFont::SetHeight)
                                     .String("Name", &TFont::GetName, &TFont::SetName)
                                     .Set("Style", TypeInfoFontStyles(), &TFont::GetStyle, &TFont::SetStyle)
                                     .Build();
  return info;
}

// A source that is not a TFont falls back to the base Assign. The fields are copied directly, not
// through setters, so nothing here notifies a peer.
void TFont::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TFont*>(ASource);
  if (source == nullptr) {
    TPersistent::Assign(ASource);
    return;
  }
  FCharset = source->FCharset;
  FColor = source->FColor;
  FHeight = source->FHeight;
  FName = source->FName;
  FStyle = source->FStyle;
}

// ---------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// The peer, if one is attached, hears that this control is going away.
TControl::~TControl() {
  if (FPeer != nullptr) FPeer->ControlDestroyed();
}

const TClassInfo& TControl::StaticClass() {
  // Anchors defaults to cDefaultAnchors, Align to alNone, and Enabled and Visible to true; the
  // four bounds and Caption have no default given.
  static const TClassInfo info = TClassBuilder<TControl>("TControl", &TComponent::StaticClass())
                                     .Integer("Left", &TControl::GetLeft, &TControl::SetLeft)
                                     .Integer("Top", &TControl::GetTop, &TControl::SetTop)
                                     .Integer("Width", &TControl::GetWidth, &TControl::SetWidth)
                                     .Integer("Height", &TControl::GetHeight, &TControl::SetHeight)
                                     .Set("Anchors", TypeInfoAnchors(), &TControl::GetAnchors, &TControl::SetAnchors)
                                     .Default(cDefaultAnchors)
                                     .Enumeration("Align", TypeInfoAlign(), &TControl::GetAlign, &TControl::SetAlign)
                                     .Default(alNone)
                                     .Boolean("Enabled", &TControl::GetEnabled, &TControl::SetEnabled)
                                     .Default(true)
                                     .Boolean("Visible", &TControl::GetVisible, &TControl::SetVisible)
                                     .Default(true)
                                     .String("Caption", &TControl::GetCaption, &TControl::SetCaption)
                                     .Build();
  return info;
}

TForm* TControl::Form() const { return dynamic_cast<TForm*>(Owner()); }

// Negative sizes are stored as 0. Unlike ApplyBounds, this also resets the anchor origin and tells
// the form, because MinClientWidth and MinClientHeight depend on control bounds.
void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  const bool moved = ALeft != FLeft || ATop != FTop || AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  // The anchors keep the new bounds before anyone hears of them: a peer that
  // resizes the window in answer moves the control from here.
  RememberAnchorOrigin();
  // Unchanged bounds still reset the anchor origin above, so later resizes measure from the form's
  // present client size.
  if (!moved) return;
  NotifyPeer(TPeerChange::pcBounds);
  if (TForm* form = Form()) form->ConstraintsChanged();
}

// Layout-driven move that leaves the anchor origin alone, so each resize is measured from the same
// origin. Example with no anchors: origin client width 400 and left 100; client 500 gives dx 100
// and left 150; back to 400 gives left 100 again.
void TControl::ApplyBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  NotifyPeer(TPeerChange::pcBounds);
}

// Without an owning form, the stored origin client size keeps its previous values.
void TControl::RememberAnchorOrigin() {
  FOriginLeft = FLeft;
  FOriginTop = FTop;
  FOriginWidth = FWidth;
  FOriginHeight = FHeight;
  if (TForm* form = Form()) {
    FOriginClientWidth = form->GetClientWidth();
    FOriginClientHeight = form->GetClientHeight();
  }
}

// Example: design size 400x300, stored Left 300, anchors akRight only; a form whose client area is
// 500x300 gives dx 100, so the control moves to Left 400.
void TControl::Loaded() {
  TComponent::Loaded();
  // Stored bounds are relative to the client size the layout was designed
  // at; a form whose client size differs moves the control accordingly.
  if (TForm* form = Form()) {
    // The design size is used only when both sides are positive; otherwise the origin recorded by
    // SetBounds stays in force.
    if (form->GetDesignSize()->GetWidth() > 0 && form->GetDesignSize()->GetHeight() > 0) {
      FOriginClientWidth = form->GetDesignSize()->GetWidth();
      FOriginClientHeight = form->GetDesignSize()->GetHeight();
    }
    ParentResized(form->GetClientWidth(), form->GetClientHeight());
  }
}

// Aligned controls take the edges of the client area and keep their own size across the other
// axis, so alBottom with client height 300 and FHeight 20 puts the top at 280. Unaligned controls
// are placed from the anchor origin.
void TControl::ParentResized(int32_t AClientWidth, int32_t AClientHeight) {
  switch (FAlign) {
    case alTop:
      ApplyBounds(0, 0, AClientWidth, FHeight);
      return;
    case alBottom:
      ApplyBounds(0, AClientHeight - FHeight, AClientWidth, FHeight);
      return;
    case alLeft:
      ApplyBounds(0, 0, FWidth, AClientHeight);
      return;
    case alRight:
      ApplyBounds(AClientWidth - FWidth, 0, FWidth, AClientHeight);
      return;
    case alClient:
      ApplyBounds(0, 0, AClientWidth, AClientHeight);
      return;
    case alNone:
      break;
  }
  // Offsets are measured from the client size recorded with the origin, never from the previous
  // resize.
  const int32_t dx = AClientWidth - FOriginClientWidth;
  const int32_t dy = AClientHeight - FOriginClientHeight;
  const auto has = [&](TAnchorKind k) { return (FAnchors & AnchorBit(k)) != 0; };
  int32_t left = FOriginLeft, width = FOriginWidth, top = FOriginTop, height = FOriginHeight;
  // Anchored on both sides the width follows the client: origin width 100 and dx 50 gives 150. If
  // the client shrinks more than the width, ApplyBounds stores 0. Anchored on the right only, the
  // control moves by dx.
  if (has(akRight)) {
    if (has(akLeft))
      width += dx;
    else
      left += dx;
  } else if (!has(akLeft)) {
    // Integer division truncates toward zero, so dx -5 moves the control by -2 and dx 5 by 2.
    left += dx / 2;  // anchored on neither side: keeps its relative place
  }
  // The vertical case repeats the horizontal one with top and bottom in place of left and right.
  if (has(akBottom)) {
    if (has(akTop))
      height += dy;
    else
      top += dy;
  } else if (!has(akTop)) {
    top += dy / 2;
  }
  ApplyBounds(left, top, width, height);
}

void TControl::SetAnchors(TAnchors AValue) {
  // Bits outside the four anchor kinds are dropped before storing.
  FAnchors = AValue & (AnchorBit(akLeft) | AnchorBit(akTop) | AnchorBit(akRight) | AnchorBit(akBottom));
  // The origin is reset so that the new anchors act from the present bounds and client size.
  RememberAnchorOrigin();
}

void TControl::SetAlign(TAlign AValue) {
  // Out-of-range values throw ERangeError before anything changes.
  if (AValue < alNone || AValue > alClient) throw ERangeError(Format("Invalid alignment %d", int(AValue)));
  FAlign = AValue;
  // A new alignment is applied at once only when the form already has a positive client width;
  // otherwise it waits for Loaded or SetClientSize.
  if (FAlign != alNone)
    if (TForm* form = Form(); form != nullptr && form->GetClientWidth() > 0) {
      ParentResized(form->GetClientWidth(), form->GetClientHeight());
    }
}

void TControl::SetEnabled(bool AValue) {
  // Setting the same value returns early and sends nothing to the peer.
  if (AValue == FEnabled) return;
  FEnabled = AValue;
  NotifyPeer(TPeerChange::pcEnabled);
}

void TControl::SetVisible(bool AValue) {
  if (AValue == FVisible) return;
  FVisible = AValue;
  NotifyPeer(TPeerChange::pcVisible);
  // The form is told because MinClientWidth and MinClientHeight count only visible controls.
  if (TForm* form = Form()) form->ConstraintsChanged();
}

void TControl::SetCaption(const std::string& AValue) {
  if (AValue == FCaption) return;
  FCaption = AValue;
  NotifyPeer(TPeerChange::pcCaption);
}

// ---------------------------------------------------------------------------

const TClassInfo& TWinControl::StaticClass() {
  static const TClassInfo info = TClassBuilder<TWinControl>("TWinControl", &TControl::StaticClass())
                                     .Integer("TabOrder", &TWinControl::GetTabOrder, &TWinControl::SetTabOrder)
                                     .Default(-1)
                                     .Build();
  return info;
}

const TClassInfo& TLabel::StaticClass() {
  static const TClassInfo info = TClassBuilder<TLabel>("TLabel", &TControl::StaticClass())
                                     .Boolean("AutoSize", &TLabel::GetAutoSize, &TLabel::SetAutoSize)
                                     .Default(true)
                                     .Creates()
                                     .Build();
  return info;
}

// Only with AutoSize on. The width follows the text exactly and can shrink, while the height only
// grows: height 20 with text height 14 stays 20, and text width 80 sets width 80. Going through
// SetBounds also resets the anchor origin.
void TLabel::AdjustToText(int32_t ATextWidth, int32_t ATextHeight) {
  if (!FAutoSize) return;
  const int32_t height = std::max(GetHeight(), ATextHeight);
  if (ATextWidth != GetWidth() || height != GetHeight()) SetBounds(GetLeft(), GetTop(), ATextWidth, height);
}

const TClassInfo& TButton::StaticClass() {
  static const TClassInfo info = TClassBuilder<TButton>("TButton", &TWinControl::StaticClass())
                                     .Event("OnClick", &TButton::GetOnClick, &TButton::SetOnClick)
                                     .Creates()
                                     .Build();
  return info;
}

void TButton::Click() {
  // Does nothing when the button is disabled or no handler is set.
  if (GetEnabled() && FOnClick) FOnClick(this);
}

// ---------------------------------------------------------------------------

TImageList::~TImageList() {
  if (FPeer != nullptr) FPeer->ControlDestroyed();
}

const TClassInfo& TImageList::StaticClass() {
  static const TClassInfo info = TClassBuilder<TImageList>("TImageList", &TComponent::StaticClass())
                                     .Integer("Height", &TImageList::GetHeight, &TImageList::SetHeight)
                                     .Default(16)
                                     .Integer("Width", &TImageList::GetWidth, &TImageList::SetWidth)
                                     .Default(16)
                                     .Creates()
                                     .Build();
  return info;
}

// Copies the picture, so later changes to APicture do not reach the list. An empty picture keeps
// its width and height but no pixel bytes. The peer hears the index of the new image, which is
// also returned.
int32_t TImageList::Add(const TBitmap& APicture) {
  TThumbnail t;
  t.Width = APicture.Width();
  t.Height = APicture.Height();
  if (!APicture.Empty()) {
    const uint8_t* start = APicture.ScanLine(APicture.Height() - 1);  // bottom row: start of the storage
    t.Pixels.assign(start, start + APicture.PixelDataSize());
  }
  t.Palette = APicture.Palette();
  FImages.push_back(std::move(t));
  const int32_t index = Count() - 1;
  if (FPeer != nullptr) FPeer->Changed(TPeerChange::pcImages, index);
  return index;
}

// Pixels hold one palette index per byte with rows stored bottom-up. Example: Width 3, Height 2
// and 8 bytes give stride 4, so pixel (1,0) is at (2-1-0)*4+1 = 5.
TRGBQuad TImageList::TThumbnail::PixelColor(int32_t AX, int32_t AY) const {
  // A zero Height throws here, so the division below never divides by zero.
  if (AX < 0 || AX >= Width || AY < 0 || AY >= Height) throw ERangeError(Format("Pixel out of range = %d, %d", AX, AY));
  // Rows are padded alike, so the storage holds Height rows of one stride.
  const size_t stride = Pixels.size() / static_cast<size_t>(Height);
  const size_t at = static_cast<size_t>(Height - 1 - AY) * stride + static_cast<size_t>(AX);
  // An image whose storage is too short for its width, such as one added from an empty picture,
  // reads as a zeroed colour.
  if (stride < static_cast<size_t>(Width) || at >= Pixels.size()) return TRGBQuad{};
  const uint8_t index = Pixels[at];
  // Indexes past the end of the palette also read as a zeroed colour.
  return index < Palette.size() ? Palette[index] : TRGBQuad{};
}

const TImageList::TThumbnail& TImageList::Items(int32_t AIndex) const {
  // Throws ERangeError for negative or past-the-end indexes.
  if (AIndex < 0 || AIndex >= Count()) throw ERangeError(Format("Index out of range = %d", AIndex));
  return FImages[static_cast<size_t>(AIndex)];
}

// ---------------------------------------------------------------------------

const TClassInfo& TListView::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TListView>("TListView", &TWinControl::StaticClass())
          .Class("LargeImages", TImageList::StaticClass(), &TListView::GetLargeImages, &TListView::SetLargeImages)
          .Creates()
          .Build();
  return info;
}

// Same-value calls return early so the free notification is not registered twice. Registering with
// the new list lets Notification clear the pointer when that list is destroyed.
void TListView::SetLargeImages(TImageList* AValue) {
  if (AValue == FLargeImages) return;
  if (FLargeImages != nullptr) FLargeImages->RemoveFreeNotification(this);
  FLargeImages = AValue;
  if (FLargeImages != nullptr) FLargeImages->FreeNotification(this);
  NotifyPeer(TPeerChange::pcImages);
}

void TListView::Notification(TComponent* AComponent, TOperation AOperation) {
  // The base class handles the notification first, then a removed image list is forgotten and the
  // peer told.
  TWinControl::Notification(AComponent, AOperation);
  if (AOperation == TOperation::opRemove && AComponent == FLargeImages) {
    FLargeImages = nullptr;
    NotifyPeer(TPeerChange::pcImages);
  }
}

int32_t TListView::AddItem() {
  FItems.emplace_back();
  const int32_t index = ItemCount() - 1;
  NotifyPeer(TPeerChange::pcItemAdded, index);
  return index;
}

TListView::TListItem& TListView::ItemRef(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= ItemCount()) throw ERangeError(Format("Index out of range = %d", AIndex));
  return FItems[static_cast<size_t>(AIndex)];
}

const TListView::TListItem& TListView::Item(int32_t AIndex) const {
  // Shares ItemRef's range check rather than repeating it; the item is only returned as const.
  return const_cast<TListView*>(this)->ItemRef(AIndex);
}

void TListView::SetItemCaption(int32_t AIndex, const std::string& ACaption) {
  ItemRef(AIndex).Caption = ACaption;
  NotifyPeer(TPeerChange::pcItemChanged, AIndex);
}

void TListView::SetItemImageIndex(int32_t AIndex, int32_t AImageIndex) {
  ItemRef(AIndex).ImageIndex = AImageIndex;
  NotifyPeer(TPeerChange::pcItemChanged, AIndex);
}

void TListView::SetItemTextColor(int32_t AIndex, TColor AColor) {
  ItemRef(AIndex).TextColor = AColor;
  NotifyPeer(TPeerChange::pcItemChanged, AIndex);
}

// Nesting is counted: two BeginUpdate calls and two EndUpdate calls send pcUpdate only twice, at
// the outermost begin and end.
void TListView::BeginUpdate() {
  if (++FUpdateCount == 1) NotifyPeer(TPeerChange::pcUpdate);
}

void TListView::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes below zero.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) NotifyPeer(TPeerChange::pcUpdate);
}

// ---------------------------------------------------------------------------

const TClassInfo& TProgressBar::StaticClass() {
  static const TClassInfo info = TClassBuilder<TProgressBar>("TProgressBar", &TWinControl::StaticClass())
                                     .Integer("Min", &TProgressBar::GetMin, &TProgressBar::SetMin)
                                     .Default(0)
                                     .Integer("Max", &TProgressBar::GetMax, &TProgressBar::SetMax)
                                     .Default(100)
                                     .Integer("Position", &TProgressBar::GetPosition, &TProgressBar::SetPosition)
                                     .Default(0)
                                     .Creates()
                                     .Build();
  return info;
}

// Max is raised to keep Min <= Max and Position is clamped into range: min 0, max 100, position
// 50, then SetMin(120) gives max 120 and position 120.
void TProgressBar::SetMin(int32_t AValue) {
  FMin = AValue;
  if (FMax < FMin) FMax = FMin;
  FPosition = std::clamp(FPosition, FMin, FMax);
  NotifyPeer(TPeerChange::pcProgress);
}

void TProgressBar::SetMax(int32_t AValue) {
  FMax = AValue;
  // The mirror of SetMin: Min is lowered to the new Max when above it.
  if (FMin > FMax) FMin = FMax;
  FPosition = std::clamp(FPosition, FMin, FMax);
  NotifyPeer(TPeerChange::pcProgress);
}

void TProgressBar::SetPosition(int32_t AValue) {
  // Values outside Min..Max are clamped, not rejected.
  FPosition = std::clamp(AValue, FMin, FMax);
  NotifyPeer(TPeerChange::pcProgress);
}

// ---------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner)
    : TComponent(AOwner),
      FFont(new TFont(this)),
      FDesignSize(new TDesignSize(this)),
      FConstraints(new TSizeConstraints(this)) {}

TForm::~TForm() {
  // The controls go first (the base frees them), while font and design size
  // are still there for anything that asks during their destruction.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  if (FPeer != nullptr) FPeer->ControlDestroyed();
  delete FConstraints;
  delete FDesignSize;
  delete FFont;
}

const TClassInfo& TForm::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TForm>("TForm", &TComponent::StaticClass())
          .Integer("Left", &TForm::GetLeft, &TForm::SetLeft)
          .Default(0)
          .Integer("Top", &TForm::GetTop, &TForm::SetTop)
          .Default(0)
          .String("Caption", &TForm::GetCaption, &TForm::SetCaption)
          .Integer("ClientHeight", &TForm::GetClientHeight, &TForm::SetClientHeight)
          .Integer("ClientWidth", &TForm::GetClientWidth, &TForm::SetClientWidth)
          .Integer("Color", &TForm::GetColor, &TForm::SetColor)
          .Class("Constraints", TSizeConstraints::StaticClass(), &TForm::GetConstraints, nullptr)
          .Class("Font", TFont::StaticClass(), &TForm::GetFont, nullptr)
          .Class("DesignSize", TDesignSize::StaticClass(), &TForm::GetDesignSize, nullptr)
          .Integer("PixelsPerInch", &TForm::GetPixelsPerInch, &TForm::SetPixelsPerInch)
          .Integer("TextHeight", &TForm::GetTextHeight, &TForm::SetTextHeight)
          .Build();
  return info;
}

void TForm::SetCaption(const std::string& AValue) {
  if (AValue == FCaption) return;
  FCaption = AValue;
  if (FPeer != nullptr) FPeer->Changed(TPeerChange::pcCaption, -1);
}

void TForm::SetColor(int32_t AValue) {
  FColor = AValue;
  // Notifies even when the colour is unchanged, and reports it as a pcFont change.
  if (FPeer != nullptr) FPeer->Changed(TPeerChange::pcFont, -1);
}

void TForm::SetClientSize(int32_t AWidth, int32_t AHeight) {
  // Negative sizes are stored as 0 and an unchanged size returns before anything is sent.
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FClientWidth && AHeight == FClientHeight) return;
  FClientWidth = AWidth;
  FClientHeight = AHeight;
  // While the layout is read, the controls take their stored bounds as they
  // come; they follow the client area once loaded.
  if (!HasState(TComponentStateFlag::csLoading))
    for (TControl* c : Controls()) c->ParentResized(FClientWidth, FClientHeight);
  if (FPeer != nullptr) FPeer->Changed(TPeerChange::pcBounds, -1);
}

void TForm::Loaded() {
  TComponent::Loaded();
  // Controls still loading are skipped; their own Loaded places them against the design size.
  for (TControl* c : Controls())
    if (!c->HasState(TComponentStateFlag::csLoading)) c->ParentResized(FClientWidth, FClientHeight);
}

// The least width keeping every visible, unaligned control that is anchored left but not right
// inside the client area. Example: MinWidth 0 and one such control at left 10, width 100 gives
// 110.
int32_t TForm::MinClientWidth() const {
  int32_t width = FConstraints->GetMinWidth();
  for (const TControl* c : Controls()) {
    const TAnchors a = c->GetAnchors();
    if (c->GetVisible() && c->GetAlign() == alNone && (a & AnchorBit(akLeft)) != 0 && (a & AnchorBit(akRight)) == 0)
      width = std::max(width, c->GetLeft() + c->GetWidth());
  }
  return width;
}

int32_t TForm::MinClientHeight() const {
  int32_t height = FConstraints->GetMinHeight();
  for (const TControl* c : Controls()) {
    const TAnchors a = c->GetAnchors();
    if (c->GetVisible() && c->GetAlign() == alNone && (a & AnchorBit(akTop)) != 0 && (a & AnchorBit(akBottom)) == 0)
      height = std::max(height, c->GetTop() + c->GetHeight());
  }
  return height;
}

void TForm::ConstraintsChanged() {
  // Nothing is cached; the peer is expected to ask MinClientWidth and MinClientHeight again.
  if (FPeer != nullptr) FPeer->Changed(TPeerChange::pcConstraints, -1);
}

// Owned components that are not TControl are left out, so a layout pass only ever touches
// controls.
std::vector<TControl*> TForm::Controls() const {
  std::vector<TControl*> controls;
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(Components(i))) controls.push_back(c);
  return controls;
}

// TForm, TControl and TWinControl are not registered here; only these five classes are.
void RegisterControlClasses() {
  RegisterClass(TLabel::StaticClass());
  RegisterClass(TButton::StaticClass());
  RegisterClass(TImageList::StaticClass());
  RegisterClass(TListView::StaticClass());
  RegisterClass(TProgressBar::StaticClass());
}
