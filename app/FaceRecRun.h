// One run of the face recognition demo without a window, as the facerec
// command makes it: the window program's start-up, then the training pass and
// the recognition pass one after the other, as two clicks would run them,
// with everything the run shows and, on request, every score behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"

// What a run reads and how it decides.
struct TDemoOptions {
  std::string Faces = "Faces";  // the face folder
  double MinField = 2;
  double MaxField = 300;
  int32_t Persons = 40;           // persons 1..Persons
  int32_t TrainingPictures = 9;   // training pictures 1..TrainingPictures each
  std::optional<double> RejectAbove;  // a winner farther away is not recognised
  // Told each progress position: the pass ("Training", "Recognition"), the
  // person and the number of persons.
  std::function<void(const char*, int32_t, int32_t)> Progress;
  // Collect the scores of every prediction: the covering neurons and the
  // ranked persons (for --json and --html).
  bool Scores = false;
};

// One covering neuron at the smallest distance of a prediction.
struct TCovering {
  int32_t Neuron = -1;  // index in creation order
  Real Category = 0;
  Real Distance = 0;
  std::string TrainingPicture;  // the file whose sample made the neuron ("" if unknown)
};

// One person of a prediction's ranking: the distance of the person's nearest
// neuron, covering or not.
struct TRankedPerson {
  int32_t Person = 0;   // the neurons' category, rounded as the driver rounds it
  Real Distance = 0;
  int32_t Neuron = -1;  // the nearest neuron of the person (the first of equals)
  bool Covers = false;  // whether that neuron covers the picture
};

// One recognised picture, as the driver saw it.
struct TRecognition {
  std::string File;
  int32_t Expected = 0;
  int32_t Recognized = 0;  // the driver's rounded category, 0 for none
  Real Distance = 0;
  std::string Caption;
  bool Rejected = false;  // a winner farther away than RejectAbove
  std::vector<TCovering> Covering;
  std::vector<TRankedPerson> Ranked;  // nearest first; ties by person
};

// Everything one demo run shows. Failure is empty after two complete passes.
struct TDemoRun {
  bool Trained = false;
  std::string TrainText;
  int32_t Neurons = 0;
  std::vector<TRecognition> Pictures;
  bool Recognized = false;
  int32_t Errors = 0;
  int32_t Total = 0;
  Real Percentage = 0;
  std::string SummaryText;
  std::string Failure;
};

// "correct", "wrong" or "unrecognized".
const char* Verdict(const TRecognition& AResult);

// The start-up of the window program, without a toolkit: the library's
// classes, the application, the task-bar setting, TForm1 from its stored
// layout. In place of the message loop the two passes run one after the
// other. A pass that stops (a picture that cannot be read) leaves its message
// in Failure and what was done before in the run.
TDemoRun RunDemo(const TDemoOptions& AOptions);
