/*
 * Implements the in-memory window operations. Items, update depths, labels and buttons sit in
 * two-slot arrays indexed by the enum value (Slot). Thumbnails are copies of the picture storage.
 * Picture names are resolved against FFacesFolder before loading.
 */
#include "app/HeadlessFaceWindow.h"

#include "app/Unit1.h"

THeadlessFaceWindow::THeadlessFaceWindow() {
  FLabels[Slot(TFaceLabel::flbTrainLabel)] = "Untrained";
  FLabels[Slot(TFaceLabel::flbRecognizeLabel)] = "Click Recognize to see the results.";
  FButtonEnabled[Slot(TFaceButton::fbTrainButton)] = true;
  FButtonEnabled[Slot(TFaceButton::fbRecognizeButton)] = false;
}

std::string THeadlessFaceWindow::ResolvePictureName(const std::string& AFileName) const {
  const std::string prefix = std::string(TForm1::cFacesFolder) + "/";
  // For example, with the folder "pics", "Faces/Reco_3.bmp" becomes "pics/Reco_3.bmp". A name
  // without the "Faces/" prefix is returned unchanged.
  if (AFileName.compare(0, prefix.size(), prefix) == 0) return FFacesFolder + "/" + AFileName.substr(prefix.size());
  return AFileName;
}

void THeadlessFaceWindow::LoadPicture(TBitmap& APicture, const std::string& AFileName) {
  APicture.LoadFromFile(ResolvePictureName(AFileName));
}

void THeadlessFaceWindow::AddThumbnail(const TBitmap& APicture) {
  TThumbnail t;
  t.Width = APicture.Width();
  t.Height = APicture.Height();
  if (!APicture.Empty()) {
    // The bottom row is the start of the bottom-up storage, so PixelDataSize bytes from there
    // cover the whole picture.
    const uint8_t* start = APicture.ScanLine(APicture.Height() - 1);
    t.Pixels.assign(start, start + APicture.PixelDataSize());
  }
  t.Palette = APicture.Palette();
  FThumbnails.push_back(std::move(t));
}

void THeadlessFaceWindow::BeginUpdate(TFaceList AList) { ++FUpdateDepth[Slot(AList)]; }

void THeadlessFaceWindow::EndUpdate(TFaceList AList) {
  // The depth never goes below 0, even when EndUpdate is called without a matching BeginUpdate.
  if (FUpdateDepth[Slot(AList)] > 0) --FUpdateDepth[Slot(AList)];
}

TFaceListItem THeadlessFaceWindow::AddItem(TFaceList AList) {
  std::vector<TItem>& items = FItems[Slot(AList)];
  items.emplace_back();
  return static_cast<TFaceListItem>(items.size() - 1);
}

THeadlessFaceWindow::TItem& THeadlessFaceWindow::Item(TFaceList AList, TFaceListItem AItem) {
  std::vector<TItem>& items = FItems[Slot(AList)];
  // A negative or unknown item raises ERangeError instead of touching the vector.
  if (AItem < 0 || static_cast<size_t>(AItem) >= items.size())
    throw ERangeError(Format("Index out of range = %d", AItem));
  return items[static_cast<size_t>(AItem)];
}

void THeadlessFaceWindow::SetItemThumbnail(TFaceList AList, TFaceListItem AItem, int32_t AThumbnail) {
  Item(AList, AItem).Thumbnail = AThumbnail;
}

void THeadlessFaceWindow::SetItemCaption(TFaceList AList, TFaceListItem AItem, const std::string& ACaption) {
  Item(AList, AItem).Caption = ACaption;
}

void THeadlessFaceWindow::SetProgressPosition(int32_t APosition) {
  FProgressPosition = APosition;
  // The position is stored before the callback, so the callback sees the new position together
  // with the current maximum.
  if (FOnProgress) FOnProgress(FProgressPosition, FProgressMax);
}

void THeadlessFaceWindow::SetLabelText(TFaceLabel ALabel, const std::string& AText) { FLabels[Slot(ALabel)] = AText; }
