/*
 * Runs the face recognition demo without a window. It repeats the window program's start-up,
 * builds TForm1 from its embedded layout, applies the options to the form and its network, then
 * runs the training click and the recognition click in that order. During recognition it wraps the
 * layout's result handler so that each prediction is also copied into a TRecognition, with its
 * scores when asked. Afterwards it restores that handler and copies the captions and counts into
 * the TDemoRun. A pass that throws leaves its message in Failure, and the run returns what it
 * gathered up to that point.
 */
#include "app/FaceRecRun.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "app/Unit1.h"
#include "platform/Forms.h"

// Expected is a person from 1 up, so equal values mean a correct verdict. For Expected 3,
// Recognized 0 gives "unrecognized" and Recognized 5 gives "wrong".
const char* Verdict(const TRecognition& AResult) {
  if (AResult.Recognized == AResult.Expected) return "correct";
  return AResult.Recognized == 0 ? "unrecognized" : "wrong";
}

namespace {

// Every person of the network ranked by the distance of its nearest neuron.
// Predict has just compared the features with every neuron, so each neuron's
// LastDistance is its distance from them.
std::vector<TRankedPerson> RankPersons(TNrRadialBasisFunctionNeurons& ANeurons) {
  // Keyed by the raw category, so 3.0 and 3.2 stay separate entries even though both round to
  // person 3.
  std::map<Real, TRankedPerson> nearest;  // by category, compared exactly
  for (int32_t i = 0; i < ANeurons.Count(); ++i) {
    const Ref<TNrRadialBasisFunctionNeuron> neuron = ANeurons.Items(i);
    const Real d = neuron->GetLastDistance();
    const auto found = nearest.find(neuron->GetCategory());
    // Only a strictly smaller distance replaces an entry, so among equal distances the neuron with
    // the lowest index is kept.
    if (found != nearest.end() && !(d < found->second.Distance)) continue;
    nearest[neuron->GetCategory()] = {TForm1::RoundCategory(neuron->GetCategory()), d, i, neuron->Covers(d)};
  }
  std::vector<TRankedPerson> ranked;
  for (const auto& [category, person] : nearest) ranked.push_back(person);
  // Ties on distance are ordered by rounded person. Because the sort is stable, two categories
  // that round to the same person and share a distance keep their ascending category order from
  // the map.
  std::stable_sort(ranked.begin(), ranked.end(), [](const TRankedPerson& A, const TRankedPerson& B) {
    return A.Distance < B.Distance || (A.Distance == B.Distance && A.Person < B.Person);
  });
  return ranked;
}

}  // namespace

TDemoRun RunDemo(const TDemoOptions& AOptions) {
  TDemoRun run;
  TForm1::RegisterClasses();
  TApplication& application = TApplication::Instance();
  application.Initialize();
  application.SetMainFormOnTaskBar(true);
  std::unique_ptr<TForm1> owned;
  try {
    // The unique_ptr deletes the form on every return below.
    owned.reset(TForm1::CreateFromLayout());
  } catch (const Exception& e) {
    run.Failure = std::string("the window layout cannot be read: ") + e.what();
    return run;
  }
  TForm1& form = *owned;
  TControlFaceWindow& window = form.Window();
  window.SetFacesFolder(AOptions.Faces);
  form.SetFaceSet(AOptions.Persons, AOptions.TrainingPictures);
  // Without the option the form keeps its infinite limit.
  if (AOptions.RejectAbove) form.SetRejectAbove(*AOptions.RejectAbove);
  TNrRadialBasisFunctionNetwork& network = *form.NrRadialBasisFunctionNetwork1;
  network.SetMinInfluenceField(AOptions.MinField);
  network.SetMaxInfluenceField(AOptions.MaxField);
  const char* pass = "Training";
  if (AOptions.Progress)
    window.SetOnProgress([&](int32_t APosition, int32_t AMax) { AOptions.Progress(pass, APosition, AMax); });

  try {
    form.TrainButtonClick(nullptr);
  } catch (const Exception& e) {
    run.Failure = e.what();
    // On failure this counts the neurons made before the picture that stopped the pass.
    run.Neurons = network.GetNeurons()->Count();
    return run;
  }
  run.Trained = true;
  run.TrainText = window.Label(TFaceLabel::flbTrainLabel).GetCaption();
  TNrRadialBasisFunctionNeurons& neurons = *network.GetNeurons();
  run.Neurons = neurons.Count();

  // The layout's handler stays in charge; around it the run notes each
  // prediction, and with it the scores, which live only during Predict.
  std::unordered_map<const TNrRadialBasisFunctionNeuron*, int32_t> neuronIndex;
  if (AOptions.Scores)
    for (int32_t i = 0; i < run.Neurons; ++i) neuronIndex.emplace(neurons.Items(i).Get(), i);
  const std::vector<std::string>& sources = form.NeuronSources();
  // The layout's handler, NrRadialBasisFunctionNetwork1Result.
  const TNrRadialBasisFunctionResultEvent handler = network.GetOnResult();
  network.SetOnResult(TNrRadialBasisFunctionResultEvent(
      [&](TObject* ASender, const Ref<IBfRealBuffer>& AFeatures, TNrRadialBasisFunctionResult* AResult) {
        // This must run first: the form's ResultCathegory and Distance read below are set only by
        // this call.
        if (handler) handler(ASender, AFeatures, AResult);
        TRecognition r;
        r.Expected = form.ExpectedID();
        r.File = window.ResolvePictureName(TForm1::RecognitionFileName(r.Expected));
        r.Recognized = form.ResultCathegory();
        r.Distance = form.Distance();
        // Uses the same test as the form's handler, so Rejected is true exactly when the form
        // dropped the winner for being too far away.
        r.Rejected = AResult != nullptr && AResult->Count() > 0 && AResult->Items(0)->GetDistance() > form.RejectAbove();
        if (AOptions.Scores && AResult != nullptr) {
          for (int32_t i = 0; i < AResult->Count(); ++i) {
            const TNrRadialBasisFunctionNeuronResult* entry = AResult->Items(i);
            const auto found = neuronIndex.find(entry->GetNeuron());
            TCovering c;
            c.Neuron = found == neuronIndex.end() ? -1 : found->second;
            c.Category = entry->GetNeuron()->GetCategory();
            c.Distance = entry->GetDistance();
            // A neuron index outside the sources, or one with an empty source, leaves
            // TrainingPicture as "".
            if (c.Neuron >= 0 && size_t(c.Neuron) < sources.size() && !sources[size_t(c.Neuron)].empty())
              c.TrainingPicture = window.ResolvePictureName(sources[size_t(c.Neuron)]);
            r.Covering.push_back(std::move(c));
          }
          // The ranking is valid only here, because LastDistance holds the distances from the
          // current Predict.
          r.Ranked = RankPersons(neurons);
        }
        run.Pictures.push_back(std::move(r));
      }));

  pass = "Recognition";
  try {
    form.RecognizeButtonClick(nullptr);
    run.Recognized = true;
  } catch (const Exception& e) {
    run.Failure = e.what();
  }
  // The lambda refers to locals of this function, so the layout's handler must be bound again
  // before they go out of scope.
  network.SetOnResult(handler);
  // The captions the pass set, item by item; a pass that stopped at a picture
  // has an item for it without a caption and without a prediction.
  const auto& items = window.List(TFaceList::flListView2).Items();
  for (size_t i = 0; i < items.size() && i < run.Pictures.size(); ++i) run.Pictures[i].Caption = items[i].Caption;
  run.Errors = form.ErrorCount();
  run.Total = form.TotalCount();
  run.Percentage =
      run.Total == 0 ? 0.0 : static_cast<Real>((run.Total - run.Errors) * 100) / static_cast<Real>(run.Total);
  if (run.Recognized) run.SummaryText = window.Label(TFaceLabel::flbRecognizeLabel).GetCaption();
  return run;
}
