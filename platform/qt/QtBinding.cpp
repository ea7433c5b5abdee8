/*
 * Binds toolkit forms to Qt widgets. TQtBinding makes one TQtFormWidget per form; that widget
 * builds a peer for each image list and each label, button, list view and progress bar, then
 * registers itself as the form's peer. Toolkit changes reach Qt through Changed and Sync. Only
 * button clicks (through TApplication::HandleEvent) and window resizes (through SetClientSize)
 * flow back. Control widgets are Qt children of the form widget, peers are owned by it, and
 * ControlDestroyed clears each back pointer so a freed toolkit object is not touched again.
 */
#include "platform/qt/QtBinding.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "platform/MessageLoop.h"

namespace {

// The byte count is passed explicitly, so zero bytes inside the string stay part of the text.
QString ToQt(const std::string& AText) { return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())); }

// A toolkit colour as Qt shows it: system colours from the application's
// palette, plain ones as 0x00BBGGRR.
QColor ColorOf(int32_t AColor) {
  if (AColor == clBtnFace) return QApplication::palette().color(QPalette::Button);
  if (AColor == clWindowText) return QApplication::palette().color(QPalette::WindowText);
  if (AColor == clWindow) return QApplication::palette().color(QPalette::Base);
  // The low byte is red: 0x00332211 gives red 0x11, green 0x22, blue 0x33, and the top byte is
  // ignored.
  const auto c = static_cast<uint32_t>(AColor);
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A thumbnail as an icon: every pixel through the picture's palette (an
// index the palette lacks shows black), rows from the top.
QIcon MakeIcon(const TImageList::TThumbnail& AThumbnail) {
  // A zero or negative size gives a null icon instead of an empty image.
  if (AThumbnail.Width <= 0 || AThumbnail.Height <= 0) return QIcon();
  QImage image(AThumbnail.Width, AThumbnail.Height, QImage::Format_RGB32);
  for (int32_t y = 0; y < AThumbnail.Height; ++y) {
    // Format_RGB32 stores each pixel as one QRgb word, so a scan line can be filled as an array;
    // qRgb sets alpha to opaque.
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int32_t x = 0; x < AThumbnail.Width; ++x) {
      const TRGBQuad c = AThumbnail.PixelColor(x, y);
      row[x] = qRgb(c.Red, c.Green, c.Blue);
    }
  }
  return QIcon(QPixmap::fromImage(image));
}

// The shared icons of one image list.
class TQtImageListPeer : public TControlPeer {
 public:
  // Icons are built for the thumbnails present now, before the peer is registered with the list.
  explicit TQtImageListPeer(TImageList* AList) : FList(AList) {
    for (const TImageList::TThumbnail& t : AList->Thumbnails()) Icons.push_back(MakeIcon(t));
    FList->SetPeer(this);
  }
  ~TQtImageListPeer() override {
    if (FList != nullptr) FList->SetPeer(nullptr);
  }
  // Only appends icons for items from Icons.size() up to Count() - 1; icons built earlier are kept
  // as they are, and AIndex plays no part.
  void Changed(TPeerChange AChange, int32_t AIndex) override {
    if (AChange != TPeerChange::pcImages || FList == nullptr) return;
    while (Icons.size() < size_t(FList->Count())) Icons.push_back(MakeIcon(FList->Items(int32_t(Icons.size()))));
    (void)AIndex;
  }
  // Cleared so that neither Changed nor the destructor calls into the freed image list.
  void ControlDestroyed() override { FList = nullptr; }
  TImageList* List() const { return FList; }

  std::vector<QIcon> Icons;

 private:
  TImageList* FList;
};

// A control's widget. The widget is a child of the form's widget, which
// frees it; the peer object belongs to the form's widget too.
class TQtControlPeer : public TControlPeer {
 public:
  // Registering here makes the control report changes from now on; the widget only matches the
  // control after Sync.
  TQtControlPeer(TControl* AControl, QWidget* AWidget) : FControl(AControl), FWidget(AWidget) {
    FControl->SetPeer(this);
  }
  ~TQtControlPeer() override {
    if (FControl != nullptr) FControl->SetPeer(nullptr);
  }
  // Bounds, enabled state and visibility are the same for every widget type; all other changes go
  // to the subclass's Update.
  void Changed(TPeerChange AChange, int32_t AIndex) override {
    if (FControl == nullptr) return;
    switch (AChange) {
      case TPeerChange::pcBounds:
        FWidget->setGeometry(FControl->GetLeft(), FControl->GetTop(), FControl->GetWidth(), FControl->GetHeight());
        return;
      case TPeerChange::pcEnabled:
        FWidget->setEnabled(FControl->GetEnabled());
        return;
      case TPeerChange::pcVisible:
        FWidget->setVisible(FControl->GetVisible());
        return;
      default:
        Update(AChange, AIndex);
    }
  }
  void ControlDestroyed() override { FControl = nullptr; }
  // Brings the widget in line with the control as a whole.
  void Sync() {
    // Must run while the control is alive: the visibility step and SyncOwn read FControl without
    // the null check that Changed makes.
    Changed(TPeerChange::pcBounds, -1);
    Changed(TPeerChange::pcEnabled, -1);
    Changed(TPeerChange::pcCaption, -1);
    FWidget->setVisible(FControl->GetVisible());
    SyncOwn();
  }
  TControl* Control() const { return FControl; }
  QWidget* Widget() const { return FWidget; }

 protected:
  virtual void Update(TPeerChange AChange, int32_t AIndex) = 0;
  virtual void SyncOwn() {}

  TControl* FControl;
  QWidget* FWidget;
};

class TQtLabelPeer : public TQtControlPeer {
 public:
  // The new QLabel is a child of AParent, so Qt frees it along with the form's window.
  TQtLabelPeer(TLabel* ALabel, QWidget* AParent) : TQtControlPeer(ALabel, new QLabel(AParent)) {}

 protected:
  void Update(TPeerChange AChange, int32_t) override {
    if (AChange != TPeerChange::pcCaption) return;
    auto* label = static_cast<QLabel*>(FWidget);
    label->setText(ToQt(FControl->GetCaption()));
    // The size the label needs to show its whole text in its font.
    const QSize needed = label->sizeHint();
    static_cast<TLabel*>(FControl)->AdjustToText(needed.width(), needed.height());
  }
};

class TQtButtonPeer : public TQtControlPeer {
 public:
  TQtButtonPeer(TButton* AButton, QWidget* AParent) : TQtControlPeer(AButton, new QPushButton(AParent)) {
    auto* button = static_cast<QPushButton*>(FWidget);
    // The button is the connection's context object, so the connection ends when the button is
    // destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [this] {
      // An error of the handler goes to the standard error report; the
      // window stays as the handler left it.
      TApplication::Instance().HandleEvent([this] {
        // After ControlDestroyed, FControl is null and dynamic_cast yields null, so a late click
        // does nothing.
        if (auto* b = dynamic_cast<TButton*>(FControl)) b->Click();
      });
    });
  }

 protected:
  void Update(TPeerChange AChange, int32_t) override {
    if (AChange == TPeerChange::pcCaption) static_cast<QPushButton*>(FWidget)->setText(ToQt(FControl->GetCaption()));
  }
};

class TQtProgressBarPeer : public TQtControlPeer {
 public:
  TQtProgressBarPeer(TProgressBar* ABar, QWidget* AParent) : TQtControlPeer(ABar, new QProgressBar(AParent)) {
    // Hides the percentage text, so only the bar is shown.
    static_cast<QProgressBar*>(FWidget)->setTextVisible(false);
  }

 protected:
  void Update(TPeerChange AChange, int32_t) override {
    if (AChange != TPeerChange::pcProgress) return;
    auto* bar = static_cast<QProgressBar*>(FWidget);
    auto* control = static_cast<TProgressBar*>(FControl);
    // The range is set before the value, so the position is checked against the new limits and not
    // the old ones.
    bar->setRange(control->GetMin(), control->GetMax());
    bar->setValue(control->GetPosition());
  }
  // The first sync reuses Update to copy range and position.
  void SyncOwn() override { Update(TPeerChange::pcProgress, -1); }
};

class TQtListViewPeer : public TQtControlPeer {
 public:
  TQtListViewPeer(TListView* AList, QWidget* AParent) : TQtControlPeer(AList, new QListWidget(AParent)) {
    auto* list = static_cast<QListWidget*>(FWidget);
    list->setViewMode(QListView::IconMode);
    // A fixed 32-pixel icon in a 70 by 66 cell; with wrapping and Adjust, items reflow into rows
    // when the widget is resized.
    list->setIconSize(QSize(32, 32));
    list->setGridSize(QSize(70, 66));
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setWordWrap(true);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
  }

 protected:
  TListView* ListView() const { return static_cast<TListView*>(FControl); }
  QListWidget* List() const { return static_cast<QListWidget*>(FWidget); }

  // The caption is cut under its thumbnail when it is long; the tool tip
  // shows all of it.
  void SetItem(QListWidgetItem* AItem, const TListView::TListItem& AFrom) {
    AItem->setText(ToQt(AFrom.Caption));
    AItem->setToolTip(ToQt(AFrom.Caption));
    if (AFrom.TextColor == clWindowText)
      AItem->setData(Qt::ForegroundRole, QVariant());  // the list's own text colour
    else
      AItem->setForeground(ColorOf(AFrom.TextColor));
    // The image index is also stored as item data under Qt::UserRole.
    AItem->setData(Qt::UserRole, AFrom.ImageIndex);
    // Gives a null icon when there is no large image list, the list has no Qt peer, or the index
    // is outside its icons.
    AItem->setIcon(TQtBinding::IconOf(ListView()->GetLargeImages(), AFrom.ImageIndex));
  }

  void Update(TPeerChange AChange, int32_t AIndex) override {
    switch (AChange) {
      case TPeerChange::pcItemAdded: {
        // Creating an item with the list as parent appends it at the end of the widget.
        auto* item = new QListWidgetItem(List());
        SetItem(item, ListView()->Item(AIndex));
        return;
      }
      case TPeerChange::pcItemChanged:
        // item() returns null for an index the widget lacks; the change is then dropped.
        if (QListWidgetItem* item = List()->item(AIndex)) SetItem(item, ListView()->Item(AIndex));
        return;
      case TPeerChange::pcImages:
        // Every item is refilled, so icons follow a changed image list.
        for (int32_t i = 0; i < List()->count(); ++i) SetItem(List()->item(i), ListView()->Item(i));
        return;
      case TPeerChange::pcUpdate:
        // Painting stops while the control's update count is above zero and resumes when it
        // returns to zero.
        List()->setUpdatesEnabled(ListView()->UpdateCount() == 0);
        return;
      default:
        return;
    }
  }
  void SyncOwn() override {
    // Rebuilds all items from the control, so nothing from earlier state survives.
    List()->clear();
    for (int32_t i = 0; i < ListView()->ItemCount(); ++i) SetItem(new QListWidgetItem(List()), ListView()->Item(i));
    List()->setUpdatesEnabled(ListView()->UpdateCount() == 0);
  }
};

}  // namespace

// The window of a form: its client area is the form's.
class TQtFormWidget : public QWidget, public TControlPeer {
 public:
  TQtFormWidget(TQtBinding* ABinding, TForm* AForm) : FBinding(ABinding), FForm(AForm) {
    // Closing the window only hides it; the form or the binding decides when it is deleted.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    // Image lists first: the lists look their icons up in them.
    for (int32_t i = 0; i < AForm->ComponentCount(); ++i)
      if (auto* images = dynamic_cast<TImageList*>(AForm->Components(i)))
        FImages.push_back(std::make_unique<TQtImageListPeer>(images));
    // Controls of other types get no peer and no widget.
    for (TControl* c : AForm->Controls()) {
      std::unique_ptr<TQtControlPeer> peer;
      if (auto* label = dynamic_cast<TLabel*>(c))
        peer = std::make_unique<TQtLabelPeer>(label, this);
      else if (auto* button = dynamic_cast<TButton*>(c))
        peer = std::make_unique<TQtButtonPeer>(button, this);
      else if (auto* list = dynamic_cast<TListView*>(c))
        peer = std::make_unique<TQtListViewPeer>(list, this);
      else if (auto* bar = dynamic_cast<TProgressBar*>(c))
        peer = std::make_unique<TQtProgressBarPeer>(bar, this);
      if (peer) FControls.push_back(std::move(peer));
    }
    // The font is applied before Sync because the labels size themselves to their text during
    // Sync, in the font they inherit from this window.
    ApplyLook();
    setWindowTitle(ToQt(AForm->GetCaption()));
    move(AForm->GetLeft(), AForm->GetTop());
    resize(AForm->GetClientWidth(), AForm->GetClientHeight());
    for (auto& p : FControls) p->Sync();
    // Once the labels have taken the size of their texts.
    ApplyMinimumSize();
    // The tab order of the layout.
    std::vector<std::pair<int32_t, QWidget*>> order;
    // Controls that are not TWinControl, or whose tab order is negative, stay out of the chain.
    for (auto& p : FControls)
      if (auto* w = dynamic_cast<TWinControl*>(p->Control()); w != nullptr && w->GetTabOrder() >= 0)
        order.emplace_back(w->GetTabOrder(), p->Widget());
    // A stable sort keeps controls with equal tab orders in the order the form lists them.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each widget is linked to the next: orders 0, 1, 2 give two setTabOrder calls.
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1].second, order[i].second);
    // Registered last, so Changed only ever sees a fully built window.
    AForm->SetPeer(this);
  }

  ~TQtFormWidget() override {
    // Control peers go first and unregister from their controls while the form and its widgets
    // still exist.
    FControls.clear();
    FImages.clear();
    if (FForm != nullptr) FForm->SetPeer(nullptr);
    // Skipped after Detach, when the binding is itself being destroyed.
    if (FBinding != nullptr) FBinding->Forget(this);
  }

  void Changed(TPeerChange AChange, int32_t) override {
    if (FForm == nullptr) return;
    switch (AChange) {
      case TPeerChange::pcCaption:
        setWindowTitle(ToQt(FForm->GetCaption()));
        return;
      case TPeerChange::pcBounds:
        // The resize is skipped when the size already matches, so a bounds change that started in
        // resizeEvent does not resize the window again.
        if (width() != FForm->GetClientWidth() || height() != FForm->GetClientHeight())
          resize(FForm->GetClientWidth(), FForm->GetClientHeight());
        return;
      case TPeerChange::pcFont:
        ApplyLook();
        return;
      case TPeerChange::pcConstraints:
        ApplyMinimumSize();
        return;
      default:
        return;
    }
  }

  // The form is being freed (its controls are gone already): the window goes
  // with it.
  void ControlDestroyed() override {
    FForm = nullptr;
    // The destructor then skips SetPeer because FForm is null, and still calls Forget; nothing may
    // use this object afterwards.
    delete this;
  }

  void Detach() { FBinding = nullptr; }

  QWidget* WidgetOf(const TComponent* AComponent) const {
    // The form itself maps to this window.
    if (AComponent == FForm) return const_cast<TQtFormWidget*>(this);
    for (const auto& p : FControls)
      if (p->Control() == AComponent) return p->Widget();
    return nullptr;
  }
  const std::vector<QIcon>* IconsOf(const TImageList* AList) const {
    for (const auto& p : FImages)
      if (p->List() == AList) return &p->Icons;
    return nullptr;
  }

 protected:
  void resizeEvent(QResizeEvent* AEvent) override {
    QWidget::resizeEvent(AEvent);
    // Qt's new client size is passed on to the form, which lays out its controls.
    if (FForm != nullptr) FForm->SetClientSize(AEvent->size().width(), AEvent->size().height());
  }

 private:
  // The window never gets smaller than the form allows (a larger minimum
  // makes Qt enlarge it at once, which moves the controls by their anchors).
  void ApplyMinimumSize() { setMinimumSize(FForm->MinClientWidth(), FForm->MinClientHeight()); }

  void ApplyLook() {
    TFont* font = FForm->GetFont();
    QFont f(ToQt(font->GetName()));
    // The absolute height is used as the pixel size, at least 1: height -13 gives 13 pixels, and 0
    // gives 1.
    f.setPixelSize(std::max(1, std::abs(font->GetHeight())));
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
    f.setBold((font->GetStyle() & 1) != 0);
    f.setItalic((font->GetStyle() & 2) != 0);
    f.setUnderline((font->GetStyle() & 4) != 0);
    f.setStrikeOut((font->GetStyle() & 8) != 0);
    setFont(f);
    QPalette p = palette();
    // The background uses the form's colour and the text uses the font's colour; system colours
    // resolve through the application palette.
    p.setColor(QPalette::Window, ColorOf(FForm->GetColor()));
    p.setColor(QPalette::WindowText, ColorOf(font->GetColor()));
    setPalette(p);
  }

  TQtBinding* FBinding;
  TForm* FForm;
  std::vector<std::unique_ptr<TQtImageListPeer>> FImages;
  std::vector<std::unique_ptr<TQtControlPeer>> FControls;
};

// ---------------------------------------------------------------------------

TQtBinding::TQtBinding(int& argc, char** argv) {
  // Creates and owns a QApplication only when none exists yet; otherwise it uses the one already
  // there.
  if (QApplication::instance() == nullptr) FOwnApplication = std::make_unique<QApplication>(argc, argv);
}

TQtBinding::~TQtBinding() {
  // Forms still bound lose their widgets now; they keep working without.
  std::vector<TQtFormWidget*> forms = FForms;
  for (TQtFormWidget* w : forms) {
    w->Detach();
    delete w;
  }
  FForms.clear();
  // Unregisters only when it is still the application's binding.
  if (TApplication::Instance().Binding() == this) TApplication::Instance().SetBinding(nullptr);
}

void TQtBinding::Forget(TQtFormWidget* AWidget) { std::erase(FForms, AWidget); }

QWidget* TQtBinding::Bind(TForm* AForm) {
  // A form gets at most one window; binding it again returns the existing one.
  if (QWidget* w = WidgetOf(AForm)) return w;
  auto* widget = new TQtFormWidget(this, AForm);
  FForms.push_back(widget);
  return widget;
}

QWidget* TQtBinding::WidgetOf(const TComponent* AComponent) const {
  for (TQtFormWidget* f : FForms)
    if (QWidget* w = f->WidgetOf(AComponent)) return w;
  return nullptr;
}

const std::vector<QIcon>* TQtBinding::IconsOf(const TImageList* AImageList) const {
  for (TQtFormWidget* f : FForms)
    if (const std::vector<QIcon>* icons = f->IconsOf(AImageList)) return icons;
  return nullptr;
}

QIcon TQtBinding::IconOf(const TImageList* AImageList, int32_t AIndex) {
  if (AImageList == nullptr || AIndex < 0) return QIcon();
  // Found through the image list's own peer, so this works for a list of any form and needs no
  // binding object.
  auto* peer = dynamic_cast<TQtImageListPeer*>(AImageList->Peer());
  if (peer == nullptr || size_t(AIndex) >= peer->Icons.size()) return QIcon();
  return peer->Icons[size_t(AIndex)];
}

void TQtBinding::ShowMainForm(TForm* AForm) { Bind(AForm)->show(); }

void TQtBinding::Run() {
  // Component timers tick on the application's message loop; Qt's loop steps
  // it often enough for their intervals of a few hundred milliseconds.
  QTimer pump;
  QObject::connect(&pump, &QTimer::timeout, [] { TMessageLoop::Application().ProcessMessages(); });
  // Fires every 10 ms for as long as exec runs.
  pump.start(10);
  QApplication::exec();
}

void TQtBinding::ShowException(const std::string& AMessage) {
  // With no active window, the box has no parent.
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), ToQt(AMessage));
}

bool TQtBinding::SaveScreenshot(TForm* AForm, const std::string& AFileName) {
  QWidget* w = Bind(AForm);
  // Pending events are handled first, so the window is laid out and painted before it is grabbed.
  QApplication::processEvents();
  // Quality 0: PNG's strongest compression; the picture is the same.
  return w->grab().save(ToQt(AFileName), "PNG", 0);
}
