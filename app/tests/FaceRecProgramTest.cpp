/*
 * Runs the facerec and facerec-convert programs as child processes through RunProgram and checks
 * their exit status, their standard output lines and their standard error. The main command reads
 * a face folder and prints a neuron count, one caption for each Reco picture and a summary line.
 * --json gives the same run as one document, and evaluate repeats a conversion and a run for each
 * held-out picture of a person-folder database. Exit status 0 means success, 1 means a failure
 * while loading or running, and 2 means a wrong command line. Several cases fix the exact figures
 * of the shared face folder: 207 neurons and 3 errors out of 40.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/ProgramRunner.h"
#include "platform/NumberFormat.h"

namespace fs = std::filesystem;

namespace {

using TRun = TProgramRun;

// The shared converted face folder, and the person-folder database in the same shared datasets
// folder.
const std::string cFaces = std::string(FR_SHARED_DIR) + "/datasets/faces";
const std::string cAttFaces = std::string(FR_SHARED_DIR) + "/datasets/att_faces";

// A fresh, empty folder below the test's scratch folder.
std::string ScratchFolder(const std::string& AName) {
  const std::string dir = std::string(FR_TEST_TMP_DIR) + "/" + AName;
  // Removed first, so files from an earlier run cannot be taken as output of this one.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// True only when both files read as identical, non-empty text. An empty read never matches, so two
// unreadable files cannot pass as equal.
bool SameFile(const std::string& A, const std::string& B) {
  const std::string a = ReadText(A);
  return !a.empty() && a == ReadText(B);
}

// The caption the window shows for one picture of a --json document, made
// from its fields alone.
std::string CaptionOf(const nlohmann::json& APicture) {
  // at() throws when a field is missing, so an incomplete picture entry fails the test instead of
  // yielding a caption.
  const std::string verdict = APicture.at("verdict");
  const std::string expected = IntToStr(APicture.at("expected").get<int>());
  // Formatted with '.' as the decimal separator, the same way the plain lines are expected to show
  // it, for example 110.328125.
  const std::string distance = FloatToStr(APicture.at("distance").get<double>(), '.');
  if (verdict == "correct") return "Correct: " + expected + " Distance: " + distance;
  if (verdict == "unrecognized") return "Error - Can't recognize";
  // A verdict other than the three known ones is reported here, and then handled like a wrong
  // verdict.
  EXPECT_EQ(verdict, "wrong");
  return "Error - Expected:" + expected + " recognized as: " + IntToStr(APicture.at("recognizedAs").get<int>()) +
         " Distance: " + distance;
}

// A folder holding links to the shared pictures, without the ones named.
std::string LinkedFaces(const std::string& AName, const std::vector<std::string>& AWithout) {
  const std::string dir = std::string(FR_TEST_TMP_DIR) + "/" + AName;
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(cFaces)) {
    const std::string name = entry.path().filename().string();
    bool skip = false;
    // An exact file name match against each excluded name.
    for (const std::string& w : AWithout) skip = skip || w == name;
    // Each kept picture is a link to the shared file, so only the omitted pictures differ from the
    // shared folder.
    if (!skip) fs::create_symlink(entry.path(), dir + "/" + name);
  }
  return dir;
}

TEST(FaceRecProgramTest, SharedFaceSetPrintsTheWindowsTextsInOrder) {
  const TRun r = RunProgram(FACEREC_EXE, "--faces " + Quote(cFaces));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  // 42 lines: the neuron count, one caption for each of persons 1 to 40, and the summary.
  ASSERT_EQ(r.Lines.size(), 42u);
  EXPECT_TRUE(std::regex_match(r.Lines[0], std::regex("[1-9][0-9]* Neurons used\\."))) << r.Lines[0];
  const std::regex correct("Correct: ([0-9]+) Distance: [0-9]+(\\.[0-9]+)?");
  const std::regex wrong("Error - Expected:([0-9]+) recognized as: [0-9]+ Distance: [0-9]+(\\.[0-9]+)?");
  int errors = 0;
  // Line p must belong to person p. Correct and wrong captions must name p as the expected person,
  // and any other line must be the unrecognized text. Wrong and unrecognized captions both count
  // as errors.
  for (int p = 1; p <= 40; ++p) {
    const std::string& line = r.Lines[size_t(p)];
    std::smatch m;
    if (std::regex_match(line, m, correct)) {
      EXPECT_EQ(m[1], IntToStr(p)) << line;
    } else if (std::regex_match(line, m, wrong)) {
      EXPECT_EQ(m[1], IntToStr(p)) << line;
      ++errors;
    } else {
      EXPECT_EQ(line, "Error - Can't recognize") << "person " << p;
      ++errors;
    }
  }
  // The summary follows from the error count. For example, 3 errors give (40 - 3) * 100 / 40.0 =
  // 92.5, printed as "3 errors of 40 faces - 92.5% correct".
  EXPECT_EQ(r.Lines[41], IntToStr(errors) + " errors of 40 faces - " + FloatToStr((40 - errors) * 100 / 40.0, '.') +
                             "% correct");
  // The figures of the shared set, fixed as long as the set and the learning
  // rules stay the same.
  EXPECT_EQ(r.Lines[0], "207 Neurons used.");
  EXPECT_EQ(r.Lines[41], "3 errors of 40 faces - 92.5% correct");
  // Person 1's test picture is the first wrong one: it is taken for person 17.
  EXPECT_EQ(r.Lines[1], "Error - Expected:1 recognized as: 17 Distance: 110.328125");
}

TEST(FaceRecProgramTest, DefaultFolderIsFacesBelowTheWorkingDirectoryAndLimitsDefaultTo2And300) {
  const std::string work = std::string(FR_TEST_TMP_DIR) + "/facerec_workdir";
  fs::remove_all(work);
  fs::create_directories(work);
  // With no --faces, the program uses Faces below the working directory, so a link of that name
  // here points it at the shared folder.
  fs::create_directory_symlink(cFaces, work + "/Faces");
  const TRun byDefault = RunProgram(FACEREC_EXE, "", work);
  // The same run with the defaults written out; 300.0 shows that the limits also accept decimals.
  const TRun explicitly = RunProgram(FACEREC_EXE, "--faces " + Quote(cFaces) + " --min-if 2 --max-if 300.0");
  ASSERT_EQ(byDefault.Status, 0) << byDefault.Err;
  EXPECT_EQ(byDefault.Lines, explicitly.Lines);
  // A field below the distances between faces makes nearly every picture a
  // neuron of its own.
  const TRun narrow = RunProgram(FACEREC_EXE, "--faces " + Quote(cFaces) + " --max-if 20 --min-if 1.5");
  ASSERT_EQ(narrow.Status, 0) << narrow.Err;
  ASSERT_EQ(narrow.Lines.size(), 42u);
  // 359 neurons out of 360 training pictures (40 persons x 9).
  EXPECT_EQ(narrow.Lines[0], "359 Neurons used.");
}

TEST(FaceRecProgramTest, ProgressGoesToStandardErrorOnly) {
  const TRun quiet = RunProgram(FACEREC_EXE, "--faces " + Quote(cFaces));
  const TRun r = RunProgram(FACEREC_EXE, "--progress --faces " + Quote(cFaces));
  ASSERT_EQ(r.Status, 0);
  // --progress must leave standard output unchanged. Its lines go only to standard error, and each
  // pass counts persons out of 40.
  EXPECT_EQ(r.Lines, quiet.Lines);
  EXPECT_NE(r.Err.find("Training: person 1/40\n"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("Recognition: person 40/40\n"), std::string::npos) << r.Err;
}

TEST(FaceRecProgramTest, MissingFolderIsALoadFailure) {
  // Status 1 marks a load failure, as against 2 for a wrong command line; the message quotes the
  // folder.
  const TRun r = RunProgram(FACEREC_EXE, "--faces no_such_folder");
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(r.Lines.empty());
  EXPECT_NE(r.Err.find("\"no_such_folder\""), std::string::npos) << r.Err;
  // The default folder, absent from the scratch folder, too.
  const std::string empty = std::string(FR_TEST_TMP_DIR) + "/facerec_empty";
  fs::create_directories(empty);
  // Runs with no --faces in a folder that has no Faces, so the default name is the one reported.
  const TRun d = RunProgram(FACEREC_EXE, "", empty);
  EXPECT_EQ(d.Status, 1);
  EXPECT_NE(d.Err.find("\"Faces\""), std::string::npos) << d.Err;
}

TEST(FaceRecProgramTest, MissingPicturesStopTheirPassKeepingItsLines) {
  // Without Reco_20, the first pass finishes and recognition stops at person 20: 1 neuron line +
  // 19 captions = 20 lines.
  const TRun reco = RunProgram(FACEREC_EXE, "--faces " + Quote(LinkedFaces("facerec_no_reco20", {"Reco_20.bmp"})));
  EXPECT_EQ(reco.Status, 1);
  ASSERT_EQ(reco.Lines.size(), 20u) << "the neuron count and persons 1 to 19";
  EXPECT_EQ(reco.Lines[0], "207 Neurons used.");
  EXPECT_NE(reco.Err.find("Reco_20.bmp"), std::string::npos) << reco.Err;

  const TRun train = RunProgram(FACEREC_EXE, "--faces " + Quote(LinkedFaces("facerec_no_train", {"Train_3_4.bmp"})));
  EXPECT_EQ(train.Status, 1);
  // A missing training picture stops the first pass before anything is printed, not even the
  // neuron count.
  EXPECT_TRUE(train.Lines.empty());
  EXPECT_NE(train.Err.find("Train_3_4.bmp"), std::string::npos) << train.Err;
}

TEST(FaceRecProgramTest, JsonHoldsTheSameRunAsThePlainTexts) {
  const TRun plain = RunProgram(FACEREC_EXE, "--faces " + Quote(cFaces));
  const TRun r = RunProgram(FACEREC_EXE, "--json --faces " + Quote(cFaces));
  ASSERT_EQ(r.Status, 0) << r.Err;
  ASSERT_EQ(plain.Lines.size(), 42u);
  // Standard output must hold one JSON document and nothing else, because parse throws on trailing
  // text.
  const nlohmann::json doc = nlohmann::json::parse(r.Out);
  EXPECT_EQ(doc.at("neurons"), 207);
  EXPECT_EQ(doc.at("neuronsText"), plain.Lines[0]);
  // The default limits 2 and 300 appear as the influence field values.
  EXPECT_EQ(doc.at("minInfluenceField"), 2.0);
  EXPECT_EQ(doc.at("maxInfluenceField"), 300.0);
  // error is null when the run completes.
  EXPECT_TRUE(doc.at("error").is_null());
  const nlohmann::json& pictures = doc.at("pictures");
  ASSERT_EQ(pictures.size(), 40u);
  int errors = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const nlohmann::json& p = pictures[i];
    SCOPED_TRACE("picture " + std::to_string(i + 1));
    EXPECT_EQ(p.at("expected"), int(i + 1));
    EXPECT_EQ(p.at("file"), cFaces + "/Reco_" + std::to_string(i + 1) + ".bmp");
    // Each entry must hold enough fields to rebuild its caption, and both the rebuilt caption and
    // the stored one must equal the plain run's line for that person.
    EXPECT_EQ(CaptionOf(p), plain.Lines[i + 1]);
    EXPECT_EQ(p.at("caption"), plain.Lines[i + 1]);
    if (p.at("verdict") != "correct") ++errors;
    // The covering neurons at the smallest distance: the first decides.
    const nlohmann::json& covering = p.at("covering");
    // An unrecognized picture has no neuron that decides it, so its covering list is not checked.
    if (p.at("verdict") == "unrecognized") continue;
    ASSERT_FALSE(covering.empty());
    // The first covering neuron's category is the recognized person. Every covering neuron lies at
    // the picture's distance and has an index below the 207 neurons.
    EXPECT_EQ(covering[0].at("category").get<double>(), p.at("recognizedAs").get<double>());
    for (const nlohmann::json& c : covering) {
      EXPECT_EQ(c.at("distance"), p.at("distance"));
      EXPECT_GE(c.at("neuron").get<int>(), 0);
      EXPECT_LT(c.at("neuron").get<int>(), 207);
    }
  }
  EXPECT_EQ(pictures[0].at("verdict"), "wrong");
  EXPECT_EQ(pictures[0].at("recognizedAs"), 17);
  const nlohmann::json& summary = doc.at("summary");
  // The summary's error count must equal the number of pictures whose verdict is not correct.
  EXPECT_EQ(summary.at("errors"), errors);
  EXPECT_EQ(summary.at("faces"), 40);
  EXPECT_EQ(summary.at("accuracy"), 92.5);
  EXPECT_EQ(summary.at("text"), plain.Lines[41]);
  // The plain texts stay as they were without the option.
  EXPECT_EQ(plain.Lines[41], "3 errors of 40 faces - 92.5% correct");
}

TEST(FaceRecProgramTest, JsonOfAStoppedRecognitionPassNamesTheError) {
  const TRun r =
      RunProgram(FACEREC_EXE, "--json --faces " + Quote(LinkedFaces("facerec_json_no_reco20", {"Reco_20.bmp"})));
  // Recognition stops at Reco_20, yet a document is still written with the 19 pictures before it.
  // Its summary is null and its error names the file.
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("Reco_20.bmp"), std::string::npos) << r.Err;
  const nlohmann::json doc = nlohmann::json::parse(r.Out);
  EXPECT_EQ(doc.at("pictures").size(), 19u);
  EXPECT_TRUE(doc.at("summary").is_null());
  EXPECT_NE(doc.at("error").get<std::string>().find("Reco_20.bmp"), std::string::npos);
}

// Ten full runs over the AT&T database; the temporary folders go below a
// TMPDIR of the test's own, which must be empty again afterwards.
TEST(FaceRecEvaluateTest, TableOverEveryHeldOutPicture) {
  // TMPDIR points at an empty scratch folder, so the test can check afterwards that the run
  // removed its temporary folders.
  const std::string tmp = ScratchFolder("facerec_evaluate_tmp");
  const TRun r = RunProgram(FACEREC_EXE, "evaluate " + Quote(cAttFaces) + " --json", FR_TEST_TMP_DIR,
                            "TMPDIR=" + Quote(tmp));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(fs::is_empty(tmp));
  // Progress goes to standard error, with lines for each held-out picture: first a converting
  // line, then its result.
  EXPECT_NE(r.Err.find("Test picture 1/10: converting\n"), std::string::npos) << r.Err;
  // The tenth run must show the figures of the shared face folder.
  EXPECT_NE(r.Err.find("Test picture 10/10: 207 neurons, 3 errors, 92.5% correct\n"), std::string::npos) << r.Err;
  const nlohmann::json doc = nlohmann::json::parse(r.Out);
  const nlohmann::json& runs = doc.at("runs");
  ASSERT_EQ(runs.size(), 10u);
  double neurons = 0, errors = 0, accuracy = 0;
  for (size_t k = 0; k < runs.size(); ++k) {
    const nlohmann::json& row = runs[k];
    EXPECT_EQ(row.at("testPicture"), int(k + 1));
    EXPECT_EQ(row.at("faces"), 40);
    const int e = row.at("errors");
    EXPECT_GE(e, 0);
    EXPECT_LE(e, 40);
    // accuracy = (40 - errors) * 100 / 40.0 exactly, so 3 errors give 92.5. Wrong and unrecognized
    // together make up the errors.
    EXPECT_EQ(row.at("accuracy").get<double>(), (40 - e) * 100 / 40.0);
    EXPECT_EQ(row.at("wrong").get<int>() + row.at("unrecognized").get<int>(), e);
    EXPECT_GT(row.at("neurons").get<int>(), 40);
    // At most 360 neurons, one for each training picture: 40 persons x 9 pictures.
    EXPECT_LE(row.at("neurons").get<int>(), 360);
    neurons += row.at("neurons").get<int>();
    errors += e;
    accuracy += row.at("accuracy").get<double>();
  }
  // Picture 10 held out is the shared face folder: today's demo.
  EXPECT_EQ(runs[9].at("neurons"), 207);
  EXPECT_EQ(runs[9].at("errors"), 3);
  EXPECT_EQ(runs[9].at("accuracy"), 92.5);
  // The means are the plain averages over the ten rows.
  EXPECT_DOUBLE_EQ(doc.at("mean").at("neurons").get<double>(), neurons / 10);
  EXPECT_DOUBLE_EQ(doc.at("mean").at("errors").get<double>(), errors / 10);
  EXPECT_DOUBLE_EQ(doc.at("mean").at("wrong").get<double>() + doc.at("mean").at("unrecognized").get<double>(),
                   errors / 10);
  EXPECT_TRUE(doc.at("error").is_null());
  EXPECT_DOUBLE_EQ(doc.at("mean").at("accuracy").get<double>(), accuracy / 10);
  // The spread is only required not to be negative.
  EXPECT_GE(doc.at("spread").at("accuracy").get<double>(), 0.0);

  // The same table as text: a heading, ten rows, the mean and the spread.
  const TRun text = RunProgram(FACEREC_EXE, "evaluate " + Quote(cAttFaces), FR_TEST_TMP_DIR, "TMPDIR=" + Quote(tmp));
  ASSERT_EQ(text.Status, 0) << text.Err;
  // 13 lines: the heading, ten runs, Mean and Spread.
  ASSERT_EQ(text.Lines.size(), 13u) << text.Out;
  EXPECT_EQ(text.Lines[0], "Test picture  Neurons  Errors  Wrong  Unrecognized  Accuracy");
  for (size_t k = 0; k < 10; ++k) {
    const nlohmann::json& row = runs[k];
    // Each row holds the run number and then that run's JSON figures in column order, separated by
    // spaces. The dots in the accuracy are escaped so they match only a literal dot.
    EXPECT_TRUE(std::regex_match(text.Lines[k + 1],
                                 std::regex(" *" + std::to_string(k + 1) + " +" + IntToStr(row.at("neurons").get<int>()) +
                                            " +" + IntToStr(row.at("errors").get<int>()) + " +" +
                                            IntToStr(row.at("wrong").get<int>()) + " +" +
                                            IntToStr(row.at("unrecognized").get<int>()) + " +" +
                                            std::regex_replace(FloatToStr(row.at("accuracy").get<double>(), '.'),
                                                               std::regex("\\."), "\\.") +
                                            "%")))
        << text.Lines[k + 1];
  }
  EXPECT_TRUE(std::regex_match(text.Lines[10], std::regex(" +10 +207 +3 +3 +0 +92\\.5%"))) << text.Lines[10];
  // The Mean and Spread rows each carry five numbers, and the last is followed by %.
  EXPECT_TRUE(std::regex_match(text.Lines[11], std::regex("Mean( +[0-9.]+){5}%"))) << text.Lines[11];
  EXPECT_TRUE(std::regex_match(text.Lines[12], std::regex("Spread( +[0-9.]+){5}%"))) << text.Lines[12];
  // Checked again after the second run.
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST(FaceRecEvaluateTest, FailuresAndWrongCommandLines) {
  // A database with a broken picture of person 2: the run stops there, names
  // the file, and leaves no temporary folder behind.
  const std::string att = ScratchFolder("facerec_evaluate_broken_att");
  // Person 1 is linked whole. Person 2 gets links for pictures 2 to 10 and a 1.pgm holding only
  // the header for 92 x 112, so its pixel data is missing.
  fs::create_directory_symlink(cAttFaces + "/s1", att + "/s1");
  fs::create_directories(att + "/s2");
  for (int i = 2; i <= 10; ++i)
    fs::create_symlink(cAttFaces + "/s2/" + std::to_string(i) + ".pgm", att + "/s2/" + std::to_string(i) + ".pgm");
  std::ofstream(att + "/s2/1.pgm") << "P5 92 112 255\n";
  const std::string tmp = ScratchFolder("facerec_evaluate_failure_tmp");
  // Evaluate must stop at that file with status 1, print nothing on standard output and leave its
  // temporary folder empty.
  const TRun broken = RunProgram(FACEREC_EXE, "evaluate " + Quote(att), FR_TEST_TMP_DIR, "TMPDIR=" + Quote(tmp));
  EXPECT_EQ(broken.Status, 1);
  EXPECT_EQ(broken.Out, "");
  EXPECT_NE(broken.Err.find("s2/1.pgm"), std::string::npos) << broken.Err;
  EXPECT_TRUE(fs::is_empty(tmp));

  // A missing database gives status 1, not 2, because the command line itself is well formed.
  const TRun missing = RunProgram(FACEREC_EXE, "evaluate no_such_att");
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("\"no_such_att\""), std::string::npos) << missing.Err;

  // Each of these is a usage error: a missing or extra folder, an option without a value or with a
  // bad one, an unknown option, an empty folder name, and a negative rejection limit.
  const char* rows[] = {"evaluate", "evaluate a b", "evaluate a --min-if", "evaluate a --max-if x",
                        "evaluate a --bogus", "evaluate ''", "evaluate a --reject-above -3"};
  for (const char* args : rows) {
    const TRun r = RunProgram(FACEREC_EXE, args);
    EXPECT_EQ(r.Status, 2) << args;
    EXPECT_EQ(r.Out, "") << args;
    EXPECT_NE(r.Err.find("facerec evaluate: "), std::string::npos) << args << ": " << r.Err;
  }
  const TRun help = RunProgram(FACEREC_EXE, "evaluate --help");
  EXPECT_EQ(help.Status, 0);
  ASSERT_FALSE(help.Lines.empty());
  // rfind with position 0 can only match at the start, so this checks that the first line begins
  // with the usage text.
  EXPECT_EQ(help.Lines[0].rfind("Usage: facerec evaluate", 0), 0u);
}

TEST(FaceRecProgramTest, WrongCommandLinesAreUsageErrors) {
  // Each of these must be refused with status 2 and nothing on standard output. They include
  // non-numbers, NaN, infinity, an overflowing 1e999, negative values, counts of 0, -2 or 1.5,
  // missing values and an empty --html.
  const char* rows[] = {"--min-if abc", "--max-if", "--max-if ''", "--bogus", "--min-if -1", "--max-if nan",
                        "--max-if inf", "--min-if 1e999", "--faces", "extra", "--persons 0", "--persons -2",
                        "--pictures x", "--pictures 1.5", "--persons", "--reject-above nan", "--reject-above",
                        "--html ''", "--html"};
  for (const char* args : rows) {
    const TRun r = RunProgram(FACEREC_EXE, args);
    EXPECT_EQ(r.Status, 2) << args;
    EXPECT_TRUE(r.Lines.empty()) << args;
    EXPECT_NE(r.Err.find("facerec: "), std::string::npos) << args;
  }
  const TRun help = RunProgram(FACEREC_EXE, "--help");
  EXPECT_EQ(help.Status, 0);
  ASSERT_FALSE(help.Lines.empty());
  EXPECT_EQ(help.Lines[0].rfind("Usage: facerec", 0), 0u);
}

TEST(FaceRecConvertProgramTest, ConvertsAndReportsFailures) {
  const std::string out = std::string(FR_TEST_TMP_DIR) + "/facerec_convert_out";
  fs::remove_all(out);
  fs::create_directories(out);
  const TRun ok = RunProgram(FACEREC_CONVERT_EXE, Quote(std::string(FR_SHARED_DIR) + "/datasets/att_faces") + " " + Quote(out));
  EXPECT_EQ(ok.Status, 0) << ok.Err;
  EXPECT_EQ(ok.Err, "");
  EXPECT_EQ(ok.Lines, std::vector<std::string>{"facerec-convert: wrote 400 pictures of 40 persons into \"" + out +
                                               "\": Train_<p>_1.bmp to Train_<p>_9.bmp and Reco_<p>.bmp (picture 10 "
                                               "of each person)"});
  EXPECT_TRUE(fs::exists(out + "/Reco_40.bmp"));
  // The converted folder runs like the shared one.
  const TRun run = RunProgram(FACEREC_EXE, "--faces " + Quote(out));
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Lines, RunProgram(FACEREC_EXE, "--faces " + Quote(cFaces)).Lines);

  const TRun missing = RunProgram(FACEREC_CONVERT_EXE, "no_such_att " + Quote(out));
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Out, "");
  EXPECT_NE(missing.Err.find("Face database \"no_such_att\": the folder does not exist"), std::string::npos)
      << missing.Err;
  // No arguments and three positional arguments are both usage errors.
  EXPECT_EQ(RunProgram(FACEREC_CONVERT_EXE, "").Status, 2);
  EXPECT_EQ(RunProgram(FACEREC_CONVERT_EXE, "a b c").Status, 2);
  // Values refused for --test-picture: zero, letters, an empty value, a trailing letter and a
  // negative number. The next line covers the option given with no value at all.
  for (const char* k : {"0", "abc", "''", "3x", "-1"})
    EXPECT_EQ(RunProgram(FACEREC_CONVERT_EXE, std::string("--test-picture ") + k + " a b").Status, 2) << k;
  EXPECT_EQ(RunProgram(FACEREC_CONVERT_EXE, "a b --test-picture").Status, 2);
  // Beyond the pictures of the set: a wrong command line, nothing written.
  const TRun beyond = RunProgram(FACEREC_CONVERT_EXE, "--test-picture 11 " + Quote(cAttFaces) + " " +
                                                          Quote(std::string(FR_TEST_TMP_DIR) + "/facerec_convert_none"));
  EXPECT_EQ(beyond.Status, 2);
  EXPECT_NE(beyond.Err.find("--test-picture 11 is beyond the 10 pictures"), std::string::npos) << beyond.Err;
  // The refusal comes before the output folder is created.
  EXPECT_FALSE(fs::exists(std::string(FR_TEST_TMP_DIR) + "/facerec_convert_none"));

  // Picture 3 held out: it becomes Reco_<p>.bmp, and the other nine move up
  // in ascending order.
  const std::string third = ScratchFolder("facerec_convert_third");
  const TRun held = RunProgram(FACEREC_CONVERT_EXE, "--test-picture 3 " + Quote(cAttFaces) + " " + Quote(third));
  ASSERT_EQ(held.Status, 0) << held.Err;
  for (const std::string p : {"1", "40"}) {
    // With picture 3 held out, Reco is source picture 3, which is Train_<p>_3 of the default
    // conversion. Train_<p>_2 is still picture 2. Train_<p>_3 is picture 4 and Train_<p>_8 is
    // picture 9, each one default index higher. Train_<p>_9 is picture 10, the default Reco.
    EXPECT_TRUE(SameFile(third + "/Reco_" + p + ".bmp", out + "/Train_" + p + "_3.bmp")) << p;
    EXPECT_TRUE(SameFile(third + "/Train_" + p + "_2.bmp", out + "/Train_" + p + "_2.bmp")) << p;
    EXPECT_TRUE(SameFile(third + "/Train_" + p + "_3.bmp", out + "/Train_" + p + "_4.bmp")) << p;
    EXPECT_TRUE(SameFile(third + "/Train_" + p + "_8.bmp", out + "/Train_" + p + "_9.bmp")) << p;
    EXPECT_TRUE(SameFile(third + "/Train_" + p + "_9.bmp", out + "/Reco_" + p + ".bmp")) << p;
  }
  // 400 files: 40 persons x (9 training pictures + 1 test picture).
  EXPECT_EQ(std::distance(fs::directory_iterator(third), fs::directory_iterator()), 400);
  EXPECT_EQ(RunProgram(FACEREC_CONVERT_EXE, "--help").Status, 0);
}

}  // namespace
