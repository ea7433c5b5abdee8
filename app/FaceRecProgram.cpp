/*
 * Runs the face recognition demo from the command line and, under the subcommand evaluate,
 * measures its accuracy over a whole face database. Both commands read their arguments through
 * ParseArguments against a table of TOption rows that fill one TProgramOptions. FaceRecMain then
 * does one RunDemo and prints text, a JSON document and optionally an HTML page. Evaluate converts
 * the database once per held-out picture into a TTemporaryFolder, runs the demo there, and prints
 * per-run rows with their mean and spread. During evaluation a TInterruptWatch turns SIGINT or
 * SIGTERM into cleanup and a failure report, and the state it reads is changed only under its
 * mutex.
 */
#include "app/FaceRecProgram.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/FaceConverter.h"
#include "app/FaceRecReport.h"
#include "app/FaceRecRun.h"
#include "app/Unit1.h"
#include "platform/NumberFormat.h"

namespace {

const char* const cHelp =
    "Usage: facerec [--faces DIR] [--persons P] [--pictures M] [--min-if X]\n"
    "               [--max-if X] [--reject-above D] [--progress] [--json]\n"
    "               [--html FILE]\n"
    "       facerec evaluate ATT_DIR [--min-if X] [--max-if X] [--reject-above D]\n"
    "               [--json]\n"
    "\n"
    "Face recognition demo without a window: trains a radial-basis-function\n"
    "network on the pictures Train_<p>_<i>.bmp (persons 1..40, pictures 1..9,\n"
    "unless --persons and --pictures say otherwise) of the face folder, then\n"
    "recognises Reco_<p>.bmp of each person, and\n"
    "prints what the window shows: the neuron count (\"<n> Neurons used.\"),\n"
    "one line per recognised picture, and the summary\n"
    "(\"<e> errors of <t> faces - <pct>% correct\"). Numbers use the decimal\n"
    "separator of the locale (LC_NUMERIC). Pictures are 8-bit palette-indexed\n"
    "BMPs of 32 x 32 pixels.\n"
    "\n"
    "Options:\n"
    "  --faces DIR   the face folder (default: Faces below the working directory)\n"
    "  --persons P   read the persons 1..P (default 40)\n"
    "  --pictures M  read the training pictures 1..M of each person (default 9)\n"
    "  --min-if X    smallest influence field of a neuron made after a conflict\n"
    "                (default 2)\n"
    "  --max-if X    influence field of a neuron for an uncovered sample\n"
    "                (default 300)\n"
    "  --reject-above D\n"
    "                a picture whose winning neuron is farther away than D is\n"
    "                not recognised (\"Error - Can't recognize\", counted as an\n"
    "                error); without it every winner counts\n"
    "  --progress    report each person of each pass on standard error\n"
    "  --json        write the run as one JSON document instead of the texts:\n"
    "                the neuron count, for each test picture its file, the\n"
    "                expected person, the verdict (\"correct\", \"wrong\" or\n"
    "                \"unrecognized\"), the recognised person, the distance, the\n"
    "                caption, every covering neuron at the smallest distance\n"
    "                (its index in creation order, category, distance and the\n"
    "                training picture whose sample made it) and every person\n"
    "                ranked by the distance of its nearest neuron (\"ranked\":\n"
    "                person, distance, neuron, whether it covers), and the\n"
    "                summary. Also on a failure, with the message in \"error\";\n"
    "                names that are not UTF-8 get the replacement character\n"
    "  --html FILE   also write the run as one self-contained HTML page: the\n"
    "                summary, then each test picture beside the training picture\n"
    "                of its winning neuron with verdict and distance, wrong ones\n"
    "                marked, the ranked persons on request\n"
    "  --help        show this text and exit\n"
    "\n"
    "facerec evaluate: the accuracy over a whole face database laid out as the\n"
    "AT&T face database, each of its pictures held out in turn (see facerec\n"
    "evaluate --help).\n"
    "\n"
    "Exit status: 0 both passes complete; 1 the face folder or a picture could\n"
    "not be loaded, or the page not written (the pass stops there and the\n"
    "message goes to standard error; after a complete training pass the neuron\n"
    "count and the lines of the pictures recognised so far are still printed,\n"
    "with --json as a document whose \"error\" holds the message); 2 wrong\n"
    "command line.\n"
    "\n"
    "facerec-convert turns such a face database into a face folder.\n";

const char* const cEvaluateHelp =
    "Usage: facerec evaluate ATT_DIR [--min-if X] [--max-if X] [--reject-above D]\n"
    "                        [--json]\n"
    "\n"
    "Holds out each picture of a face database in turn. ATT_DIR is laid out as\n"
    "the AT&T face database: s<p>/<i>.pgm for persons 1..P and pictures 1..N,\n"
    "the same N >= 2 for every person, binary PGM of any size (the AT&T set: 40\n"
    "persons, 10 pictures). For test picture K = 1 to N, converts ATT_DIR (as\n"
    "facerec-convert --test-picture K does) into a temporary face folder,\n"
    "picture K of each person as Reco_<p>.bmp and the others in ascending order\n"
    "as Train_<p>_1 .. Train_<p>_<N-1>, runs the training and the recognition\n"
    "pass over it and removes the folder again. Prints one row per test picture\n"
    "(the neuron count, the errors, split into wrong and unrecognised verdicts,\n"
    "and the accuracy of its run), then the mean and the spread (sample standard\n"
    "deviation, over the N runs) of each column. Progress goes to standard\n"
    "error. Interrupted by SIGINT (Ctrl-C) or SIGTERM, it removes its temporary\n"
    "folder and exits with 130 or 143.\n"
    "\n"
    "Options:\n"
    "  --min-if X    as for facerec (default 2)\n"
    "  --max-if X    as for facerec (default 300)\n"
    "  --reject-above D\n"
    "                as for facerec: a winner farther away than D counts as\n"
    "                unrecognised\n"
    "  --json        write the table as one JSON document (also on a failure,\n"
    "                with the message in \"error\")\n"
    "  --help        show this text and exit\n"
    "\n"
    "Exit status: 0 all runs complete; 1 ATT_DIR is not such a set, a picture\n"
    "could not be read or converted, or the temporary folder could not be made\n"
    "(the message names it); 2 wrong command line; 130 or 143 interrupted.\n";

bool ParseFieldValue(const char* AText, double& AValue) {
  // Refuses null, empty text, trailing characters, infinities, NaN and negative numbers. AValue is
  // written only on success, so a bad value leaves the earlier one in place.
  if (AText == nullptr || *AText == '\0') return false;
  // std::from_chars reads the C format whatever the process locale is, so
  // "2.5" means the same under a decimal comma.
  const char* last = AText + std::strlen(AText);
  double v = 0;
  const std::from_chars_result read = std::from_chars(AText, last, v);
  if (read.ec != std::errc() || read.ptr != last || !std::isfinite(v) || v < 0) return false;
  AValue = v;
  return true;
}

// Largest --persons and --pictures.
constexpr int32_t cMaxFaceSetCount = 100000;

bool ParseCount(const char* AText, int32_t& AValue) {
  // Example: "40" is accepted and "007" reads as 7, while "0", "100001", "4x" and "" are all
  // refused.
  const char* last = AText + std::strlen(AText);
  int32_t v = 0;
  const std::from_chars_result read = std::from_chars(AText, last, v);
  if (*AText == '\0' || read.ec != std::errc() || read.ptr != last || v < 1 || v > cMaxFaceSetCount) return false;
  AValue = v;
  return true;
}

// Everything the command lines of facerec and facerec evaluate set.
struct TProgramOptions {
  TDemoOptions Demo;
  bool Progress = false;
  bool Json = false;
  std::string Html;
  std::string Database;  // facerec evaluate's ATT_DIR
};

// One option of a command line: its name, whether a value follows it, and
// what it does with the value (AValue is nullptr for a flag). Apply returns
// the problem with the value, "" when it is fine. A new option is one more
// row in the table of its command.
struct TOption {
  const char* Name;
  bool TakesValue;
  std::function<std::string(TProgramOptions&, const char*)> Apply;
};

TOption FieldOption(const char* AName, double TDemoOptions::*AField) {
  // The pointer to member lets one lambda fill either MinField or MaxField; a refused value leaves
  // the field as it was, and the message quotes the value.
  return {AName, true, [AName, AField](TProgramOptions& AOptions, const char* AValue) -> std::string {
            if (ParseFieldValue(AValue, AOptions.Demo.*AField)) return "";
            return std::string(AName) + " needs a non-negative number, not \"" + AValue + "\"";
          }};
}

TOption RejectOption() {
  return {"--reject-above", true, [](TProgramOptions& AOptions, const char* AValue) -> std::string {
            // The value is read into a local first, so RejectAbove is set only for a valid number
            // and stays unset when the option is absent.
            double d = 0;
            if (!ParseFieldValue(AValue, d)) return std::string("--reject-above needs a non-negative number, not \"") + AValue + "\"";
            AOptions.Demo.RejectAbove = d;
            return "";
          }};
}

TOption JsonOption() {
  return {"--json", false, [](TProgramOptions& AOptions, const char*) -> std::string {
            AOptions.Json = true;
            return "";
          }};
}

TOption CountOption(const char* AName, int32_t TDemoOptions::*ACount) {
  return {AName, true, [AName, ACount](TProgramOptions& AOptions, const char* AValue) -> std::string {
            // Fills Persons or TrainingPictures through the pointer to member; the message states
            // the allowed range up to cMaxFaceSetCount.
            if (ParseCount(AValue, AOptions.Demo.*ACount)) return "";
            return Format("%s needs a whole number from 1 to %d, not \"%s\"", AName, cMaxFaceSetCount, AValue);
          }};
}

const std::vector<TOption>& FaceRecOptions() {
  // Built once on first use and kept for the process. Lookup takes the last row with a matching
  // name, so each name should appear once.
  static const std::vector<TOption> options = {
      {"--faces", true,
       [](TProgramOptions& AOptions, const char* AValue) -> std::string {
         // An empty value is refused. A value starting with "--" is still taken as the folder
         // name, because ParseArguments consumes the next argument whatever it is.
         if (*AValue == '\0') return "--faces needs a folder name";
         AOptions.Demo.Faces = AValue;
         return "";
       }},
      CountOption("--persons", &TDemoOptions::Persons),
      CountOption("--pictures", &TDemoOptions::TrainingPictures),
      FieldOption("--min-if", &TDemoOptions::MinField),
      FieldOption("--max-if", &TDemoOptions::MaxField),
      RejectOption(),
      {"--progress", false,
       [](TProgramOptions& AOptions, const char*) -> std::string {
         AOptions.Progress = true;
         return "";
       }},
      JsonOption(),
      {"--html", true,
       [](TProgramOptions& AOptions, const char* AValue) -> std::string {
         if (*AValue == '\0') return "--html needs a file name";
         AOptions.Html = AValue;
         return "";
       }},
  };
  return options;
}

const std::vector<TOption>& EvaluateOptions() {
  // evaluate takes only the thresholds and --json; the face folder and the counts come from the
  // scanned database instead.
  static const std::vector<TOption> options = {
      FieldOption("--min-if", &TDemoOptions::MinField),
      FieldOption("--max-if", &TDemoOptions::MaxField),
      RejectOption(),
      JsonOption(),
  };
  return options;
}

// The outcome of reading a command line.
struct TParsed {
  bool Help = false;
  std::string Problem;  // "" when the command line is right
};

// Reads argv[AFirst..] against ATable; other arguments go to APositional,
// which returns the problem with them or "".
TParsed ParseArguments(int AFirst, int argc, const char* const* argv, const std::vector<TOption>& ATable,
                       TProgramOptions& AOptions,
                       const std::function<std::string(TProgramOptions&, const std::string&)>& APositional) {
  // Reading stops at the first problem, so "--bogus --help" reports the problem while "--help
  // --bogus" shows the help. A repeated option overwrites the earlier value.
  TParsed parsed;
  for (int i = AFirst; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      parsed.Help = true;
      return parsed;
    }
    const TOption* option = nullptr;
    for (const TOption& o : ATable)
      if (arg == o.Name) option = &o;
    if (option == nullptr) {
      parsed.Problem = APositional(AOptions, arg);
    } else if (!option->TakesValue) {
      parsed.Problem = option->Apply(AOptions, nullptr);
    } else if (i + 1 >= argc) {
      parsed.Problem = arg + " needs a value";
    } else {
      parsed.Problem = option->Apply(AOptions, argv[++i]);
    }
    if (!parsed.Problem.empty()) return parsed;
  }
  return parsed;
}

// Whether "--json" is among the arguments, also after a mistake that stopped
// the reading.
bool JsonAsked(int AFirst, int argc, const char* const* argv) {
  for (int i = AFirst; i < argc; ++i)
    if (std::strcmp(argv[i], "--json") == 0) return true;
  return false;
}

int Usage(std::FILE* AOut, std::FILE* AErr, const char* ACommand, const std::string& AProblem, bool AJson) {
  // The message always goes to AErr; with --json the same message also goes to AOut as an error
  // document, and the result is cFaceRecExitUsage.
  std::fprintf(AErr, "%s: %s (see --help)\n", ACommand, AProblem.c_str());
  if (AJson) {
    std::fprintf(AOut, "%s\n", ErrorJsonText(std::string(ACommand) + ": " + AProblem).c_str());
    std::fflush(AOut);
  }
  return cFaceRecExitUsage;
}

bool IsFolder(const std::string& APath) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder; any stat failure counts
  // as not a folder.
  return ::stat(APath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes a temporary folder with everything in it when the scope ends, also
// when the scope is left by an error.
class TTemporaryFolder {
 public:
  // Makes a new, empty folder below the system's temporary folder; raises
  // EFCreateError when that fails.
  TTemporaryFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // Falls back to /tmp when the system's temporary folder cannot be determined; mkdtemp fills in
    // the XXXXXX in place, so the path is read back from name.
    std::string pattern = (ec ? std::filesystem::path("/tmp") : base) / "facerec-evaluate-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
      throw EFCreateError(Format("Cannot make a temporary folder \"%s\": %s", pattern.c_str(), std::strerror(errno)));
    FPath = name.data();
  }
  ~TTemporaryFolder() {
    std::error_code ec;
    // Errors are swallowed so the destructor never throws, also while unwinding from an error.
    std::filesystem::remove_all(FPath, ec);
  }
  TTemporaryFolder(const TTemporaryFolder&) = delete;
  TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// Catches SIGINT and SIGTERM for its lifetime without a signal handler: the
// signals are blocked in the calling thread, and so in every thread it starts
// later (the network's workers), and a watcher thread takes them with
// sigwait. The watcher runs AOnSignal under Mutex() (where any code may run,
// unlike in a handler) and ends the process with 128 + the signal's number.
// Whoever changes what AOnSignal cleans up holds Mutex() meanwhile.
class TInterruptWatch {
 public:
  explicit TInterruptWatch(std::function<void(int)> AOnSignal) : FOnSignal(std::move(AOnSignal)) {
    sigemptyset(&FSignals);
    sigaddset(&FSignals, SIGINT);
    sigaddset(&FSignals, SIGTERM);
    // sigwait requires its signals to be blocked in the waiting thread; blocking them before the
    // watcher starts lets that thread inherit the mask. The previous mask is kept so the
    // destructor can restore it.
    pthread_sigmask(SIG_BLOCK, &FSignals, &FOldMask);
    FWatcher = std::thread([this] { Watch(); });
  }
  // Stops the watcher and unblocks the signals again (one that came meanwhile
  // is then delivered as usual).
  ~TInterruptWatch() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      // FStopping is set under the mutex before the watcher is woken, so the SIGTERM sent next is
      // read as the stop request rather than as an interruption.
      FStopping = true;
    }
    // pthread_kill aims the signal at the watcher alone; because it is blocked there, the
    // watcher's sigwait takes it instead of the signal ending the process.
    pthread_kill(FWatcher.native_handle(), SIGTERM);
    FWatcher.join();
    pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
  }
  TInterruptWatch(const TInterruptWatch&) = delete;
  TInterruptWatch& operator=(const TInterruptWatch&) = delete;

  std::mutex& Mutex() { return FMutex; }

 private:
  void Watch() {
    for (;;) {
      int signal = 0;
      if (sigwait(&FSignals, &signal) != 0) continue;
      std::lock_guard<std::mutex> lock(FMutex);
      // The lock covers both the check and the callback, so cleanup cannot run while the main
      // thread is creating or removing a folder or writing output.
      if (FStopping) return;
      // _exit follows the callback and ends the process at once, without unwinding; 128 plus the
      // signal gives 130 for SIGINT and 143 for SIGTERM.
      FOnSignal(signal);
      ::_exit(128 + signal);
    }
  }

  std::function<void(int)> FOnSignal;
  std::mutex FMutex;
  bool FStopping = false;
  sigset_t FSignals{};
  sigset_t FOldMask{};
  std::thread FWatcher;
};

// One line of the evaluation table: the run for TestPicture, its neuron count, its errors split
// into Wrong and Unrecognized verdicts, the number of test faces and the percentage correct.
struct TEvaluationRow {
  int32_t TestPicture = 0;
  int32_t Neurons = 0;
  int32_t Errors = 0;
  int32_t Wrong = 0;
  int32_t Unrecognized = 0;
  int32_t Faces = 0;
  Real Accuracy = 0;
};

struct TColumnStatistics {
  Real Mean = 0;
  Real Spread = 0;  // sample standard deviation
};

TColumnStatistics Statistics(const std::vector<Real>& AValues) {
  TColumnStatistics s;
  // An empty list gives mean and spread 0. A single value also gives spread 0, because the sample
  // deviation divides by n - 1.
  if (AValues.empty()) return s;
  for (const Real v : AValues) s.Mean += v;
  s.Mean /= static_cast<Real>(AValues.size());
  if (AValues.size() > 1) {
    Real squares = 0;
    for (const Real v : AValues) squares += (v - s.Mean) * (v - s.Mean);
    // Example: the values 90 and 92 give mean 91 and squares 1 + 1 = 2; divided by 1, the spread
    // is √2 ≈ 1.41.
    s.Spread = std::sqrt(squares / static_cast<Real>(AValues.size() - 1));
  }
  return s;
}

// A mean or spread as shown in the table: rounded to two decimals.
std::string Rounded(Real AValue) { return FloatToStr(std::round(AValue * 100) / 100); }

const char* SignalName(int ASignal) { return ASignal == SIGINT ? "SIGINT" : ASignal == SIGTERM ? "SIGTERM" : "a signal"; }

int Evaluate(int argc, const char* const* argv, std::FILE* AOut, std::FILE* AErr) {
  const char* const cCommand = "facerec evaluate";
  TProgramOptions options;
  // Arguments start at index 2, after the program name and "evaluate".
  const TParsed parsed = ParseArguments(
      2, argc, argv, EvaluateOptions(), options, [](TProgramOptions& AOptions, const std::string& AArg) -> std::string {
        // A lone "-" is not treated as an option and can serve as ATT_DIR. Only one positional
        // argument is accepted, and it must not be empty.
        if (AArg.size() > 1 && AArg[0] == '-') return "unknown option \"" + AArg + "\"";
        if (!AOptions.Database.empty()) return "unexpected argument \"" + AArg + "\" after ATT_DIR";
        if (AArg.empty()) return "ATT_DIR needs a folder name";
        AOptions.Database = AArg;
        return "";
      });
  if (parsed.Help) {
    std::fputs(cEvaluateHelp, AOut);
    return cFaceRecExitOk;
  }
  // Looked up before the problem is reported, so a bad command line still yields a JSON error
  // document when --json is among the arguments.
  const bool jsonAsked = JsonAsked(2, argc, argv);
  if (!parsed.Problem.empty()) return Usage(AOut, AErr, cCommand, parsed.Problem, jsonAsked);
  if (options.Database.empty())
    return Usage(AOut, AErr, cCommand, "expected ATT_DIR, the folder of the AT&T face database", jsonAsked);
  const TDemoOptions& demo = options.Demo;

  std::vector<TEvaluationRow> rows;
  std::string failure;  // the message of a failed run
  bool finished = false;  // the output is written (under the watch's mutex)
  // Builds the parameters and the rows so far; the final output and every failure report share it,
  // including the report the watcher prints.
  auto document = [&]() {
    nlohmann::ordered_json doc;
    doc["minInfluenceField"] = demo.MinField;
    doc["maxInfluenceField"] = demo.MaxField;
    // rejectAbove appears only when the option was given.
    if (demo.RejectAbove) doc["rejectAbove"] = *demo.RejectAbove;
    nlohmann::ordered_json runs = nlohmann::ordered_json::array();
    for (const TEvaluationRow& r : rows)
      runs.push_back({{"testPicture", r.TestPicture},
                      {"neurons", r.Neurons},
                      {"errors", r.Errors},
                      {"wrong", r.Wrong},
                      {"unrecognized", r.Unrecognized},
                      {"faces", r.Faces},
                      {"accuracy", r.Accuracy}});
    doc["runs"] = std::move(runs);
    return doc;
  };
  // On a failure, mean and spread are null and error holds the message, so a reader sees the
  // completed rows and the reason. Without --json, only the message is printed, to AErr.
  auto printFailure = [&](const std::string& AMessage) {
    std::fprintf(AErr, "%s: %s\n", cCommand, AMessage.c_str());
    if (options.Json) {
      nlohmann::ordered_json doc = document();
      doc["mean"] = nullptr;
      doc["spread"] = nullptr;
      doc["error"] = std::string(cCommand) + ": " + AMessage;
      // The replace handler turns bytes of names that are not UTF-8 into the replacement character
      // instead of making the dump fail.
      std::fprintf(AOut, "%s\n", doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    }
    std::fflush(AOut);
  };

  // Checked before scanning so a missing folder gets its own message; ScanFaceSet's other problems
  // arrive through the catch below.
  if (!IsFolder(options.Database)) {
    printFailure(Format("the face database folder \"%s\" does not exist or is not a folder", options.Database.c_str()));
    return cFaceRecExitLoadFailure;
  }
  TFaceSetShape shape;
  try {
    // Reads names only, so a bad set fails here, before any temporary folder or watcher exists.
    shape = ScanFaceSet(options.Database);
  } catch (const Exception& e) {
    printFailure(e.what());
    return cFaceRecExitLoadFailure;
  }

  // The temporary folder of the current run: made and removed under the
  // watch's mutex, so that an interruption removes whatever exists.
  std::optional<TTemporaryFolder> folder;
  // The watch starts only after the scan; a signal before this point ends the process with the
  // signal's default action.
  TInterruptWatch watch([&](int ASignal) {
    // Once the final output has begun or a failure has been reported, the callback prints nothing
    // more; the watcher still ends the process afterwards.
    if (finished) return;
    std::string removed;
    if (folder) {
      removed = folder->Path();
      // The run may still be writing into it: once the folder itself is gone,
      // nothing can appear in it any more.
      std::error_code ec;
      for (int attempt = 0; attempt < 100 && std::filesystem::exists(removed, ec); ++attempt)
        std::filesystem::remove_all(removed, ec);
    }
    std::string message = std::string("interrupted by ") + SignalName(ASignal);
    if (!removed.empty()) message += "; the temporary folder \"" + removed + "\" is removed";
    printFailure(message);
    std::fflush(AErr);
  });

  // One run per picture number: run k holds out picture k of every person.
  const int32_t runs = shape.Pictures;
  for (int32_t k = 1; k <= runs; ++k) {
    TDemoRun run;
    try {
      {
        std::lock_guard<std::mutex> lock(watch.Mutex());
        // The folder is made under the mutex, so the watcher sees either no folder or a complete
        // one. A failure in mkdtemp leaves folder empty and lands in the catch.
        folder.emplace();
      }
      std::fprintf(AErr, "Test picture %d/%d: converting\n", k, runs);
      // The pictures go straight into the fresh folder with no staging, since the whole folder is
      // discarded after the run anyway.
      WriteFaceFolder(options.Database, shape, folder->Path(), k);
      std::fprintf(AErr, "Test picture %d/%d: training and recognising\n", k, runs);
      TDemoOptions runOptions = demo;
      runOptions.Faces = folder->Path();
      runOptions.Persons = shape.Persons;
      // One picture of each person is the test picture, so N - 1 remain for training.
      runOptions.TrainingPictures = shape.Pictures - 1;
      run = RunDemo(runOptions);
    } catch (const Exception& e) {
      // A thrown error is handled like a failure that RunDemo reports itself in run.Failure.
      run.Failure = e.what();
    }
    {
      std::lock_guard<std::mutex> lock(watch.Mutex());
      // The folder is removed after every run, whether it succeeded or failed, so at most one
      // exists at a time.
      folder.reset();
      if (!run.Failure.empty()) {
        // finished stops a signal that arrives after this report from printing a second one;
        // holding the lock keeps the watcher from writing in between.
        finished = true;
        printFailure(Format("test picture %d: %s", k, run.Failure.c_str()));
        return cFaceRecExitLoadFailure;
      }
    }
    // Wrong and Unrecognized start at 0 and are counted from the verdicts below; Faces is the
    // run's total number of test pictures.
    TEvaluationRow row{k, run.Neurons, run.Errors, 0, 0, run.Total, run.Percentage};
    for (const TRecognition& r : run.Pictures) {
      const std::string verdict = Verdict(r);
      if (verdict == "wrong") ++row.Wrong;
      if (verdict == "unrecognized") ++row.Unrecognized;
    }
    {
      std::lock_guard<std::mutex> lock(watch.Mutex());  // the watcher reports the rows so far
      rows.push_back(row);
    }
    std::fprintf(AErr, "Test picture %d/%d: %d neurons, %d errors, %s%% correct\n", k, runs, run.Neurons, run.Errors,
                 FloatToStr(run.Percentage).c_str());
  }

  // Turns one column into Reals through the accessor AValue, so integer columns and the Real
  // accuracy column share Statistics.
  auto column = [&](auto AValue) {
    std::vector<Real> values;
    for (const TEvaluationRow& r : rows) values.push_back(static_cast<Real>(AValue(r)));
    return Statistics(values);
  };
  const TColumnStatistics neurons = column([](const TEvaluationRow& r) { return r.Neurons; });
  const TColumnStatistics errors = column([](const TEvaluationRow& r) { return r.Errors; });
  const TColumnStatistics wrong = column([](const TEvaluationRow& r) { return r.Wrong; });
  const TColumnStatistics unrecognized = column([](const TEvaluationRow& r) { return r.Unrecognized; });
  const TColumnStatistics accuracy = column([](const TEvaluationRow& r) { return r.Accuracy; });

  // Held until the function returns, so the watcher cannot print while the output is being
  // written; with finished set, a later signal prints nothing.
  std::lock_guard<std::mutex> lock(watch.Mutex());
  finished = true;
  if (options.Json) {
    nlohmann::ordered_json doc = document();
    doc["mean"] = {{"neurons", neurons.Mean},
                   {"errors", errors.Mean},
                   {"wrong", wrong.Mean},
                   {"unrecognized", unrecognized.Mean},
                   {"accuracy", accuracy.Mean}};
    doc["spread"] = {{"neurons", neurons.Spread},
                     {"errors", errors.Spread},
                     {"wrong", wrong.Spread},
                     {"unrecognized", unrecognized.Spread},
                     {"accuracy", accuracy.Spread}};
    doc["error"] = nullptr;
    std::fprintf(AOut, "%s\n", doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  } else {
    // The header and the Mean and Spread rows share this format, which keeps their columns aligned
    // with the integer rows.
    const char* const cRow = "%-12s %8s %7s %6s %13s %9s\n";
    std::fprintf(AOut, cRow, "Test picture", "Neurons", "Errors", "Wrong", "Unrecognized", "Accuracy");
    for (const TEvaluationRow& r : rows)
      std::fprintf(AOut, "%12d %8d %7d %6d %13d %9s\n", r.TestPicture, r.Neurons, r.Errors, r.Wrong, r.Unrecognized,
                   (FloatToStr(r.Accuracy) + "%").c_str());
    // The two summary rows differ only in which member they read, chosen through a pointer to
    // member. Values are rounded to two decimals, so 1.414 shows as 1.41.
    for (const auto& [name, AWhich] : {std::pair{"Mean", &TColumnStatistics::Mean},
                                       std::pair{"Spread", &TColumnStatistics::Spread}})
      std::fprintf(AOut, cRow, name, Rounded(neurons.*AWhich).c_str(), Rounded(errors.*AWhich).c_str(),
                   Rounded(wrong.*AWhich).c_str(), Rounded(unrecognized.*AWhich).c_str(),
                   (Rounded(accuracy.*AWhich) + "%").c_str());
  }
  std::fflush(AOut);
  return cFaceRecExitOk;
}

}  // namespace

int FaceRecMain(int argc, const char* const* argv, std::FILE* AOut, std::FILE* AErr) {
  // evaluate is recognised only as the first argument; anywhere else it is reported as an unknown
  // argument.
  if (argc > 1 && std::strcmp(argv[1], "evaluate") == 0) return Evaluate(argc, argv, AOut, AErr);

  TProgramOptions options;
  // The default face folder is set before parsing so that --faces can replace it.
  options.Demo.Faces = TForm1::cFacesFolder;
  const TParsed parsed =
      ParseArguments(1, argc, argv, FaceRecOptions(), options, [](TProgramOptions&, const std::string& AArg) {
        return "unknown argument \"" + AArg + "\"";
      });
  if (parsed.Help) {
    std::fputs(cHelp, AOut);
    return cFaceRecExitOk;
  }
  if (!parsed.Problem.empty()) return Usage(AOut, AErr, "facerec", parsed.Problem, JsonAsked(1, argc, argv));

  TDemoRun run;
  // A missing folder becomes a run failure rather than a usage error, so it goes through the same
  // reporting and exit status as a failed load.
  if (!IsFolder(options.Demo.Faces)) {
    run.Failure = Format("the face folder \"%s\" does not exist or is not a folder", options.Demo.Faces.c_str());
  } else {
    if (options.Progress)
      options.Demo.Progress = [AErr](const char* APass, int32_t APosition, int32_t AMax) {
        std::fprintf(AErr, "%s: person %d/%d\n", APass, APosition, AMax);
      };
    // Scores are requested only when the JSON document or the page will show them.
    options.Demo.Scores = options.Json || !options.Html.empty();
    run = RunDemo(options.Demo);
  }
  // Status 0 requires a complete recognition pass; a page that cannot be written changes the
  // status below.
  int status = run.Recognized ? cFaceRecExitOk : cFaceRecExitLoadFailure;
  // A training failure is reported before any output, since no text lines of the run will follow.
  if (!run.Trained) std::fprintf(AErr, "facerec: %s\n", run.Failure.c_str());

  // The page first, so that a page that cannot be written is the document's
  // error when the run itself went well.
  std::string pageFailure;
  if (!options.Html.empty()) {
    try {
      // Written whatever the outcome of the run; the page receives the run exactly as it ended.
      WriteHtmlReport(options.Html, run, options.Demo);
    } catch (const Exception& e) {
      pageFailure = e.what();
      status = cFaceRecExitLoadFailure;
    }
  }
  if (options.Json) {
    TDemoRun shown = run;
    // The run's own failure takes precedence; the page's failure fills error only when the run
    // went well.
    if (shown.Failure.empty()) shown.Failure = pageFailure;
    std::fprintf(AOut, "%s\n", DemoJsonText(shown, options.Demo).c_str());
  } else if (run.Trained) {
    std::fprintf(AOut, "%s\n", run.TrainText.c_str());
    for (const TRecognition& r : run.Pictures) std::fprintf(AOut, "%s\n", r.Caption.c_str());
    if (run.Recognized) std::fprintf(AOut, "%s\n", run.SummaryText.c_str());
  }
  std::fflush(AOut);
  // A recognition failure is reported after the partial output, so the lines printed so far come
  // first.
  if (run.Trained && !run.Recognized) std::fprintf(AErr, "facerec: %s\n", run.Failure.c_str());
  if (!pageFailure.empty()) std::fprintf(AErr, "facerec: %s\n", pageFailure.c_str());
  return status;
}
