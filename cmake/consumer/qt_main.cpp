// Shows a form with a label through the Qt peers of the installed facerec
// package (component "qt") and checks that the label's widget carries the
// caption and took the size of its text. Exits with 1 otherwise.
#include <QLabel>
#include <cstdio>
#include <memory>

#include "platform/Controls.h"
#include "platform/qt/QtBinding.h"

int main(int argc, char** argv) {
  TQtBinding binding(argc, argv);
  auto form = std::make_unique<TForm>(nullptr);
  form->SetClientSize(200, 60);
  TLabel* label = CreateComponent<TLabel>(form.get());
  label->SetBounds(8, 8, 10, 13);
  label->SetCaption("Installed and bound");
  binding.Bind(form.get());
  auto* widget = dynamic_cast<QLabel*>(binding.WidgetOf(label));
  const bool shown = widget != nullptr && widget->text() == "Installed and bound" &&
                     label->GetWidth() == widget->sizeHint().width();
  std::printf("label widget: %s, width %d\n", shown ? "shown" : "missing", label->GetWidth());
  form.reset();  // the form goes before its binding
  return shown ? 0 : 1;
}
