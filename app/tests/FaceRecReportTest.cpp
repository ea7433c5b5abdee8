// facerec's documents and options beyond the window's texts, run as a user
// runs the programs: the scores of --json against a network trained here
// directly, a document for every failure, --reject-above, --persons and
// --pictures, the --html page, and facerec evaluate on other face sets and
// when interrupted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/FaceRecReport.h"
#include "app/tests/ProgramRunner.h"
#include "classifiers/NrRadialBasisFunctionNetwork.h"
#include "platform/Graphics.h"
#include "platform/NumberFormat.h"

namespace fs = std::filesystem;

namespace {

const std::string cFaces = std::string(FR_SHARED_DIR) + "/datasets/faces";
const std::string cAttFaces = std::string(FR_SHARED_DIR) + "/datasets/att_faces";

std::string Scratch(const std::string& AName) {
  const std::string dir = std::string(FR_TEST_TMP_DIR) + "/" + AName;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A face folder of links to the shared pictures of persons 1..APersons with
// training pictures 1..APictures, without the files named in AWithout.
std::string LinkedFaces(const std::string& AName, int APersons, int APictures,
                        const std::vector<std::string>& AWithout = {}) {
  const std::string dir = Scratch(AName);
  for (int p = 1; p <= APersons; ++p) {
    std::vector<std::string> names = {"Reco_" + std::to_string(p) + ".bmp"};
    for (int i = 1; i <= APictures; ++i) names.push_back("Train_" + std::to_string(p) + "_" + std::to_string(i) + ".bmp");
    for (const std::string& n : names)
      if (std::find(AWithout.begin(), AWithout.end(), n) == AWithout.end())
        fs::create_symlink(cFaces + "/" + n, dir + "/" + n);
  }
  return dir;
}

// The features the driver takes from a picture: pixel byte k / 256.
Ref<IBfRealBuffer> Features(const std::string& AFile) {
  TBitmap picture;
  picture.LoadFromFile(AFile);
  const Ref<IBfRealBuffer> features = TBfRealBuffer::CreateSize(1024);
  const uint8_t* bytes = picture.ScanLine(picture.Height() - 1);
  for (int32_t k = 0; k < 1024; ++k) features->SetItem(k, bytes[k] / 256.0);
  return features;
}

bool SameValues(IBfRealBuffer& A, IBfRealBuffer& B) {
  if (A.GetSize() != B.GetSize()) return false;
  for (uint32_t i = 0; i < A.GetSize(); ++i)
    if (A.GetItem(int32_t(i)) != B.GetItem(int32_t(i))) return false;
  return true;
}

// The scores of every test picture, computed here over a network trained
// directly on the shared face set, and compared with those facerec --json
// writes: every person ranked by its nearest neuron, the covering neurons at
// the smallest distance and the training picture that made each.
TEST(FaceRecScoresTest, RankedPersonsAndTrainingPicturesMatchTheNetwork) {
  const TProgramRun r = RunProgram(FACEREC_EXE, "--json --faces " + Quote(cFaces));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const nlohmann::json doc = nlohmann::json::parse(r.Out);

  std::unique_ptr<TNrRadialBasisFunctionNetwork> network(CreateComponent<TNrRadialBasisFunctionNetwork>(nullptr));
  network->SetMinInfluenceField(2);
  network->SetMaxInfluenceField(300);
  for (int p = 1; p <= 40; ++p)
    for (int i = 1; i <= 9; ++i)
      network->Train(Features(cFaces + "/Train_" + std::to_string(p) + "_" + std::to_string(i) + ".bmp"), p);
  TNrRadialBasisFunctionNeurons& neurons = *network->GetNeurons();
  ASSERT_EQ(doc.at("neurons"), neurons.Count());

  const nlohmann::json& pictures = doc.at("pictures");
  ASSERT_EQ(pictures.size(), 40u);
  for (int p = 1; p <= 40; ++p) {
    SCOPED_TRACE("person " + std::to_string(p));
    const nlohmann::json& picture = pictures[size_t(p - 1)];
    const Ref<IBfRealBuffer> features = Features(cFaces + "/Reco_" + std::to_string(p) + ".bmp");
    struct TNearest {
      Real Distance;
      int32_t Neuron;
      bool Covers;
    };
    std::map<int, TNearest> nearest;
    Real smallest = 1.7e308;
    std::vector<int32_t> covering;
    for (int32_t n = 0; n < neurons.Count(); ++n) {
      const Ref<TNrRadialBasisFunctionNeuron> neuron = neurons.Items(n);
      const Real d = neuron->ComputeDistance(*features);
      const int person = int(neuron->GetCategory());
      if (!nearest.count(person) || d < nearest[person].Distance) nearest[person] = {d, n, neuron->Covers(d)};
      if (neuron->Covers(d) && d < smallest) {
        covering.clear();
        smallest = d;
      }
      if (neuron->Covers(d) && d == smallest) covering.push_back(n);
    }
    std::vector<std::pair<Real, int>> order;
    for (const auto& [person, n] : nearest) order.emplace_back(n.Distance, person);
    std::sort(order.begin(), order.end());

    const nlohmann::json& ranked = picture.at("ranked");
    ASSERT_EQ(ranked.size(), order.size());
    EXPECT_EQ(ranked.size(), 40u) << "every person has a neuron";
    for (size_t i = 0; i < order.size(); ++i) {
      const TNearest& n = nearest[order[i].second];
      EXPECT_EQ(ranked[i].at("person"), order[i].second) << "rank " << i;
      EXPECT_EQ(ranked[i].at("distance").get<double>(), n.Distance) << "rank " << i;
      EXPECT_EQ(ranked[i].at("neuron"), n.Neuron) << "rank " << i;
      EXPECT_EQ(ranked[i].at("covers"), n.Covers) << "rank " << i;
    }

    const nlohmann::json& found = picture.at("covering");
    ASSERT_EQ(found.size(), covering.size());
    for (size_t i = 0; i < covering.size(); ++i) {
      EXPECT_EQ(found[i].at("neuron"), covering[i]);
      EXPECT_EQ(found[i].at("distance").get<double>(), smallest);
      // The named training picture is the one whose sample became the neuron.
      const std::string file = found[i].at("trainingPicture");
      EXPECT_EQ(file.rfind(cFaces + "/Train_" + IntToStr(int(neurons.Items(covering[i])->GetCategory())) + "_", 0), 0u)
          << file;
      EXPECT_TRUE(SameValues(*Features(file), *neurons.Items(covering[i])->GetValues())) << file;
    }
    if (!covering.empty()) {
      EXPECT_EQ(ranked[0].at("person"), int(neurons.Items(covering[0])->GetCategory()));
    }
  }
}

// Every run with --json writes one document, whatever stops it, with the
// message in "error" and the exit status of the plain run.
struct TJsonFailure {
  const char* Name;
  std::function<std::string()> Arguments;  // made when the case runs
  int Status;
  const char* Error;  // part of "error"
  size_t Pictures;    // test pictures in the document (-1: no "pictures")
  friend void PrintTo(const TJsonFailure& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
};

class FaceRecJsonFailureTest : public ::testing::TestWithParam<TJsonFailure> {};

TEST_P(FaceRecJsonFailureTest, WritesOneDocumentNamingTheError) {
  const TProgramRun r = RunProgram(FACEREC_EXE, GetParam().Arguments());
  EXPECT_EQ(r.Status, GetParam().Status) << r.Err;
  nlohmann::json doc;
  ASSERT_NO_THROW(doc = nlohmann::json::parse(r.Out)) << r.Out;
  ASSERT_TRUE(doc.at("error").is_string()) << r.Out;
  EXPECT_NE(doc.at("error").get<std::string>().find(GetParam().Error), std::string::npos) << doc.at("error");
  if (GetParam().Pictures == size_t(-1)) {
    EXPECT_FALSE(doc.contains("pictures"));
  } else {
    EXPECT_EQ(doc.at("pictures").size(), GetParam().Pictures);
  }
  // The message goes to standard error as without --json.
  EXPECT_NE(r.Err.find(GetParam().Error), std::string::npos) << r.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FaceRecJsonFailureTest,
    ::testing::Values(
        TJsonFailure{"MissingFolder", [] { return std::string("--json --faces no_such_folder"); }, 1,
                     "the face folder \"no_such_folder\" does not exist", 0},
        TJsonFailure{"TrainingPictureMissing",
                     [] { return "--json --faces " + Quote(LinkedFaces("json_no_train", 40, 9, {"Train_3_4.bmp"})); }, 1,
                     "Train_3_4.bmp", 0},
        TJsonFailure{"TestPictureMissing",
                     [] { return "--json --faces " + Quote(LinkedFaces("json_no_reco", 40, 9, {"Reco_20.bmp"})); }, 1,
                     "Reco_20.bmp", 19},
        TJsonFailure{"PageCannotBeWritten",
                     [] { return "--json --html no_such_folder/report.html --faces " + Quote(cFaces); }, 1,
                     "no_such_folder/report.html", 40},
        TJsonFailure{"WrongCommandLine", [] { return std::string("--json --persons 0"); }, 2, "--persons needs", size_t(-1)},
        TJsonFailure{"EvaluateMissingDatabase", [] { return std::string("evaluate no_such_att --json"); }, 1,
                     "\"no_such_att\" does not exist", size_t(-1)},
        TJsonFailure{"EvaluateNotAFaceSet", [] { return "evaluate --json " + Quote(cFaces); }, 1,
                     "no person folders s1, s2, ...", size_t(-1)},
        TJsonFailure{"EvaluateWrongCommandLine", [] { return std::string("evaluate --json"); }, 2, "expected ATT_DIR",
                     size_t(-1)}),
    [](const ::testing::TestParamInfo<TJsonFailure>& AInfo) { return std::string(AInfo.param.Name); });

// A folder name that is not UTF-8 (Linux allows any bytes) is written with
// the replacement character, in the document and in the page.
TEST(FaceRecJsonTest, NamesThatAreNotUtf8GetTheReplacementCharacter) {
  const std::string work = Scratch("json_not_utf8");
  fs::create_directory_symlink(cFaces, work + "/Faces\xff");
  const TProgramRun plain = RunProgram(FACEREC_EXE, "--faces 'Faces\xff'", work);
  ASSERT_EQ(plain.Status, 0) << plain.Err;
  const TProgramRun r = RunProgram(FACEREC_EXE, "--json --html report.html --faces 'Faces\xff'", work);
  ASSERT_EQ(r.Status, 0) << r.Err;
  const nlohmann::json doc = nlohmann::json::parse(r.Out);
  EXPECT_EQ(doc.at("pictures")[0].at("file"), "Faces\xEF\xBF\xBD/Reco_1.bmp");
  EXPECT_EQ(doc.at("summary").at("text"), plain.Lines.back());
  const std::string page = ReadText(work + "/report.html");
  EXPECT_EQ(ValidUtf8(page), page);
  EXPECT_NE(page.find("Faces\xEF\xBF\xBD"), std::string::npos);
  // With a broken picture of that folder the document still parses.
  const std::string broken = Scratch("json_not_utf8_broken");
  fs::create_directory(broken + "/Faces\xfe");
  std::ofstream(broken + "/Faces\xfe/Train_1_1.bmp") << "BM broken";
  const TProgramRun failed = RunProgram(FACEREC_EXE, "--json --faces 'Faces\xfe'", broken);
  EXPECT_EQ(failed.Status, 1);
  const nlohmann::json error = nlohmann::json::parse(failed.Out);
  EXPECT_NE(error.at("error").get<std::string>().find("Faces\xEF\xBF\xBD/Train_1_1.bmp"), std::string::npos)
      << error.at("error");
}

TEST(ValidUtf8Test, KeepsUtf8AndReplacesEverythingElse) {
  const std::pair<std::string, std::string> rows[] = {
      {"plain ASCII", "plain ASCII"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
      {"\xC3", "\xEF\xBF\xBD"},                                    // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},    // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(ValidUtf8(in), out);
}

// A winner farther away than --reject-above D is not recognised: the line of
// the plain run becomes "Error - Can't recognize" and counts as an error.
TEST(FaceRecRejectTest, WinnersAboveTheDistanceAreNotRecognised) {
  const TProgramRun plain = RunProgram(FACEREC_EXE, "--faces " + Quote(cFaces));
  ASSERT_EQ(plain.Lines.size(), 42u);
  const double cLimit = 90;
  const TProgramRun r = RunProgram(FACEREC_EXE, "--reject-above 90 --faces " + Quote(cFaces));
  ASSERT_EQ(r.Status, 0) << r.Err;
  ASSERT_EQ(r.Lines.size(), 42u);
  EXPECT_EQ(r.Lines[0], plain.Lines[0]);
  int errors = 0, rejected = 0;
  for (size_t i = 1; i <= 40; ++i) {
    const std::string& line = plain.Lines[i];
    const size_t at = line.find("Distance: ");
    const bool above = at != std::string::npos && std::stod(line.substr(at + 10)) > cLimit;
    EXPECT_EQ(r.Lines[i], above ? "Error - Can't recognize" : line);
    rejected += above;
    errors += above || line.rfind("Error", 0) == 0;
  }
  EXPECT_GT(rejected, 0);
  EXPECT_LT(rejected, 40);
  EXPECT_EQ(r.Lines[41], IntToStr(errors) + " errors of 40 faces - " + FloatToStr((40 - errors) * 100 / 40.0, '.') +
                             "% correct");
  // The document says which were rejected; the covering neurons stay.
  const nlohmann::json doc =
      nlohmann::json::parse(RunProgram(FACEREC_EXE, "--json --reject-above 90 --faces " + Quote(cFaces)).Out);
  EXPECT_EQ(doc.at("rejectAbove"), 90.0);
  int flagged = 0;
  for (const nlohmann::json& p : doc.at("pictures")) {
    if (!p.at("rejected").get<bool>()) continue;
    ++flagged;
    EXPECT_EQ(p.at("verdict"), "unrecognized");
    ASSERT_FALSE(p.at("covering").empty());
    EXPECT_GT(p.at("covering")[0].at("distance").get<double>(), cLimit);
  }
  EXPECT_EQ(flagged, rejected);
  // A limit above every distance changes nothing.
  EXPECT_EQ(RunProgram(FACEREC_EXE, "--reject-above 1020 --faces " + Quote(cFaces)).Lines, plain.Lines);
}

// --persons and --pictures read a face set of another size: the same texts
// for fewer lines.
TEST(FaceRecFaceSetTest, PersonsAndPicturesSetTheFaceSetRead) {
  const std::string small = LinkedFaces("faces_3x2", 3, 2);
  const TProgramRun r = RunProgram(FACEREC_EXE, "--persons 3 --pictures 2 --faces " + Quote(small));
  ASSERT_EQ(r.Status, 0) << r.Err;
  ASSERT_EQ(r.Lines.size(), 5u);
  EXPECT_TRUE(std::regex_match(r.Lines[0], std::regex("[1-6] Neurons used\\."))) << r.Lines[0];
  EXPECT_TRUE(std::regex_match(r.Lines[4], std::regex("[0-3] errors of 3 faces - [0-9.]+% correct"))) << r.Lines[4];
  const TProgramRun progress = RunProgram(FACEREC_EXE, "--progress --persons 3 --pictures 2 --faces " + Quote(small));
  EXPECT_NE(progress.Err.find("Training: person 3/3\n"), std::string::npos) << progress.Err;
  // The window's set size, 40 and 9, does not fit that folder.
  const TProgramRun whole = RunProgram(FACEREC_EXE, "--faces " + Quote(small));
  EXPECT_EQ(whole.Status, 1);
  EXPECT_NE(whole.Err.find("Train_1_3.bmp"), std::string::npos) << whole.Err;
  // The defaults are the window's set.
  EXPECT_EQ(RunProgram(FACEREC_EXE, "--persons 40 --pictures 9 --faces " + Quote(cFaces)).Lines,
            RunProgram(FACEREC_EXE, "--faces " + Quote(cFaces)).Lines);
}

// The --html page: self-contained, the summary first, every test picture
// with the training picture of its winning neuron, wrong verdicts marked.
TEST(FaceRecHtmlTest, OneSelfContainedPage) {
  const std::string dir = Scratch("html_page");
  const TProgramRun plain = RunProgram(FACEREC_EXE, "--faces " + Quote(cFaces));
  const TProgramRun r = RunProgram(FACEREC_EXE, "--html report.html --faces " + Quote(cFaces), dir);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Lines, plain.Lines) << "the texts stay as they are";
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"report.html"}) << "one file, nothing beside it";
  const std::string page = ReadText(dir + "/report.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("image-rendering: pixelated"), std::string::npos);
  const size_t summary = page.find(plain.Lines[41]);
  ASSERT_NE(summary, std::string::npos);
  EXPECT_LT(summary, page.find("<section"));

  auto count = [&](const std::string& AText) {
    size_t n = 0;
    for (size_t at = page.find(AText); at != std::string::npos; at = page.find(AText, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<section class=\"picture "), 40u);
  EXPECT_EQ(count("<section class=\"picture correct\""), 37u);
  EXPECT_EQ(count("<section class=\"picture wrong\"") + count("<section class=\"picture unrecognized\""), 3u);
  EXPECT_EQ(count("<details>"), 40u);
  EXPECT_EQ(count("<details open"), 0u) << "the ranked persons only on request";
  // Every picture inline: the 40 test pictures and the 40 winning ones.
  EXPECT_EQ(count("<img src=\"data:image/bmp;base64,"), 80u);
  EXPECT_EQ(count("src=\""), 80u);
  EXPECT_EQ(count("href="), 0u);
  for (int p : {1, 2, 40}) EXPECT_NE(page.find(plain.Lines[size_t(p)]), std::string::npos) << p;
  // The first picture is Reco_1.bmp byte for byte.
  const size_t start = page.find("base64,") + 7;
  const std::string encoded = page.substr(start, page.find('"', start) - start);
  const std::string bytes = ReadText(cFaces + "/Reco_1.bmp");
  static const std::string cDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string decoded;
  uint32_t bits = 0;
  int held = 0;
  for (const char c : encoded) {
    if (c == '=') break;
    bits = (bits << 6) | uint32_t(cDigits.find(c));
    held += 6;
    if (held >= 8) {
      held -= 8;
      decoded += char((bits >> held) & 0xFF);
    }
  }
  EXPECT_TRUE(decoded == bytes) << "the inline picture differs from the file";

  // A page that cannot be written is an error; the texts are still printed.
  const TProgramRun failed = RunProgram(FACEREC_EXE, "--html no_such_folder/report.html --faces " + Quote(cFaces), dir);
  EXPECT_EQ(failed.Status, 1);
  EXPECT_EQ(failed.Lines, plain.Lines);
  EXPECT_NE(failed.Err.find("no_such_folder/report.html"), std::string::npos) << failed.Err;
  // A stopped run writes its page with the message.
  const TProgramRun stopped = RunProgram(
      FACEREC_EXE, "--html stopped.html --faces " + Quote(LinkedFaces("html_no_reco", 40, 9, {"Reco_5.bmp"})), dir);
  EXPECT_EQ(stopped.Status, 1);
  const std::string partial = ReadText(dir + "/stopped.html");
  EXPECT_NE(partial.find("Stopped: "), std::string::npos);
  EXPECT_NE(partial.find("Reco_5.bmp"), std::string::npos);
}

// A database of another shape: 3 persons with 4 pictures each, linked from
// the AT&T set.
std::string SmallDatabase() {
  const std::string att = Scratch("att_3x4");
  for (int p = 1; p <= 3; ++p) {
    fs::create_directory(att + "/s" + std::to_string(p));
    for (int i = 1; i <= 4; ++i)
      fs::create_symlink(cAttFaces + "/s" + std::to_string(p) + "/" + std::to_string(i) + ".pgm",
                         att + "/s" + std::to_string(p) + "/" + std::to_string(i) + ".pgm");
  }
  return att;
}

TEST(FaceRecEvaluateSetTest, AnyShapeOfDatabaseIsEvaluated) {
  const std::string att = SmallDatabase();
  const std::string tmp = Scratch("evaluate_3x4_tmp");
  const TProgramRun r = RunProgram(FACEREC_EXE, "evaluate --json " + Quote(att), FR_TEST_TMP_DIR, "TMPDIR=" + Quote(tmp));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(fs::is_empty(tmp));
  const nlohmann::json doc = nlohmann::json::parse(r.Out);
  ASSERT_EQ(doc.at("runs").size(), 4u);
  for (const nlohmann::json& row : doc.at("runs")) {
    EXPECT_EQ(row.at("faces"), 3);
    EXPECT_EQ(row.at("wrong").get<int>() + row.at("unrecognized").get<int>(), row.at("errors").get<int>());
  }
  EXPECT_NE(r.Err.find("Test picture 4/4: "), std::string::npos) << r.Err;
  // Rejecting every winner makes every verdict unrecognised.
  const TProgramRun all = RunProgram(FACEREC_EXE, "evaluate --reject-above 0 " + Quote(att), FR_TEST_TMP_DIR,
                                     "TMPDIR=" + Quote(tmp));
  ASSERT_EQ(all.Status, 0) << all.Err;
  ASSERT_EQ(all.Lines.size(), 7u);
  for (size_t k = 1; k <= 4; ++k)
    EXPECT_TRUE(std::regex_match(all.Lines[k], std::regex(" +" + std::to_string(k) + " +[0-9]+ +3 +0 +3 +0%")))
        << all.Lines[k];
}

// facerec evaluate interrupted while it works: it removes its temporary
// folder and exits with 128 + the signal's number.
class FaceRecInterruptTest : public ::testing::TestWithParam<int> {};

TEST_P(FaceRecInterruptTest, RemovesTheTemporaryFolder) {
  const int signal = GetParam();
  const std::string tmp = Scratch("evaluate_interrupt_" + std::to_string(signal));
  const std::string out = tmp + "_out.txt";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TMPDIR", tmp.c_str(), 1);
    std::FILE* quiet = std::freopen(out.c_str(), "w", stdout);
    std::FILE* err = std::freopen((out + ".err").c_str(), "w", stderr);
    (void)quiet;
    (void)err;
    ::execl(FACEREC_EXE, FACEREC_EXE, "evaluate", cAttFaces.c_str(), "--json", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait until the run has a temporary folder with pictures in it (a bound
  // on the wait only keeps a broken program from hanging the test).
  bool working = false;
  for (int i = 0; i < 6000 && !working; ++i) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tmp, ec))
      if (entry.is_directory() && !fs::is_empty(entry.path(), ec)) working = true;
    if (!working) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, signal);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(working) << "the run never made its temporary folder";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
  EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
  const nlohmann::json doc = nlohmann::json::parse(ReadText(out));
  EXPECT_NE(doc.at("error").get<std::string>().find(signal == SIGINT ? "interrupted by SIGINT" : "interrupted by SIGTERM"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, FaceRecInterruptTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& AInfo) {
                           return std::string(AInfo.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

}  // namespace
