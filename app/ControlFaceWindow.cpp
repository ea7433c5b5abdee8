/*
 * Carries out the driver's window operations on the controls of the form that owns this object.
 * Each operation first picks its control, either through List, Label or Button or directly. It
 * does so via Need, which turns a control the form lacks into an EComponentError naming it, and
 * then forwards a single call. Picture names are rewritten by ResolvePictureName before loading.
 * Progress changes are passed on to an optional callback.
 */
#include "app/ControlFaceWindow.h"

#include "app/Unit1.h"

namespace {
template <class T>
T& Need(T* AControl, const char* AName) {
  if (AControl == nullptr) throw EComponentError(Format("The window has no control %s", AName));
  return *AControl;
}
}  // namespace

std::string TControlFaceWindow::ResolvePictureName(const std::string& AFileName) const {
  // A name that begins with cFacesFolder and a slash has that prefix replaced by FFacesFolder.
  // With the folder set to "/data/faces", "<cFacesFolder>/Reco_1.bmp" becomes
  // "/data/faces/Reco_1.bmp". Every other name, including the folder name without the slash,
  // passes unchanged.
  const std::string prefix = std::string(TForm1::cFacesFolder) + "/";
  if (AFileName.compare(0, prefix.size(), prefix) == 0) return FFacesFolder + "/" + AFileName.substr(prefix.size());
  return AFileName;
}

TListView& TControlFaceWindow::List(TFaceList AList) const {
  // Any value other than flListView1 selects ListView2; Label and Button choose between their two
  // controls the same way.
  return AList == TFaceList::flListView1 ? Need(FForm.ListView1, "ListView1") : Need(FForm.ListView2, "ListView2");
}

TLabel& TControlFaceWindow::Label(TFaceLabel ALabel) const {
  return ALabel == TFaceLabel::flbTrainLabel ? Need(FForm.TrainLabel, "TrainLabel")
                                              : Need(FForm.RecognizeLabel, "RecognizeLabel");
}

TButton& TControlFaceWindow::Button(TFaceButton AButton) const {
  return AButton == TFaceButton::fbTrainButton ? Need(FForm.TrainButton, "TrainButton")
                                                : Need(FForm.RecognizeButton, "RecognizeButton");
}

void TControlFaceWindow::LoadPicture(TBitmap& APicture, const std::string& AFileName) {
  APicture.LoadFromFile(ResolvePictureName(AFileName));
}

void TControlFaceWindow::AddThumbnail(const TBitmap& APicture) { Need(FForm.ImageList1, "ImageList1").Add(APicture); }

int32_t TControlFaceWindow::ThumbnailCount() { return Need(FForm.ImageList1, "ImageList1").Count(); }

void TControlFaceWindow::BeginUpdate(TFaceList AList) { List(AList).BeginUpdate(); }

void TControlFaceWindow::EndUpdate(TFaceList AList) { List(AList).EndUpdate(); }

TFaceListItem TControlFaceWindow::AddItem(TFaceList AList) { return List(AList).AddItem(); }

void TControlFaceWindow::SetItemThumbnail(TFaceList AList, TFaceListItem AItem, int32_t AThumbnail) {
  List(AList).SetItemImageIndex(AItem, AThumbnail);
}

void TControlFaceWindow::SetItemCaption(TFaceList AList, TFaceListItem AItem, const std::string& ACaption) {
  List(AList).SetItemCaption(AItem, ACaption);
}

void TControlFaceWindow::MarkItemWrong(TFaceList AList, TFaceListItem AItem) {
  List(AList).SetItemTextColor(AItem, clRed);
}

void TControlFaceWindow::SetProgressMax(int32_t AMax) { Need(FForm.ProgressBar1, "ProgressBar1").SetMax(AMax); }

void TControlFaceWindow::SetProgressPosition(int32_t APosition) {
  TProgressBar& bar = Need(FForm.ProgressBar1, "ProgressBar1");
  bar.SetPosition(APosition);
  // The callback runs only when one is set, and it gets the position and maximum read back from
  // the bar, not APosition itself.
  if (FOnProgress) FOnProgress(bar.GetPosition(), bar.GetMax());
}

void TControlFaceWindow::SetLabelText(TFaceLabel ALabel, const std::string& AText) { Label(ALabel).SetCaption(AText); }

void TControlFaceWindow::EnableButton(TFaceButton AButton) { Button(AButton).SetEnabled(true); }

void TControlFaceWindow::DisableButton(TFaceButton AButton) { Button(AButton).SetEnabled(false); }
