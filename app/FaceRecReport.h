// The documents a facerec run writes besides its texts: the JSON document of
// --json and the HTML page of --html.
#pragma once

#include <string>
#include <string_view>

#include "app/FaceRecRun.h"

// AText with every byte sequence that is not UTF-8 replaced by U+FFFD (the
// replacement character); file names on Linux are bytes, documents are UTF-8.
std::string ValidUtf8(std::string_view AText);

// The run as one JSON document (UTF-8, indented by 2, ending without a line
// break): the limits, the neuron count, for each test picture the file, the
// expected person, the verdict, the recognised person, the distance, the
// caption, the covering neurons at the smallest distance with the training
// picture that made each, and every person ranked by its nearest neuron; the
// summary (null unless the recognition pass completed) and the error (null
// after two complete passes). Names that are not UTF-8 get U+FFFD.
std::string DemoJsonText(const TDemoRun& ARun, const TDemoOptions& AOptions);

// A document holding only {"error": AMessage}, for a run that never started.
std::string ErrorJsonText(const std::string& AMessage);

// Writes the run as one self-contained HTML page to AFileName: the summary at
// the top, then for each test picture the picture and the training picture
// that made the winning neuron (both inline as data: URIs of their BMP
// bytes, drawn at three times their size without smoothing), the caption,
// the verdict and the distance, wrong and unrecognised verdicts marked, and
// the ranked persons in a closed <details> element. The page is written to a
// temporary file beside AFileName and renamed over it when complete; a
// failure raises EFCreateError or EWriteError naming the file and leaves no
// partial page.
void WriteHtmlReport(const std::string& AFileName, const TDemoRun& ARun, const TDemoOptions& AOptions);
