/*
 * Checks the face set converter from the outside: it reads binary greyscale PGM files, resizes
 * them by area averaging, scans a folder of person folders s1, s2, ... and writes them out as
 * Train_<p>_<i>.bmp and Reco_<p>.bmp. Small helpers build PGM bytes in memory and read or write
 * whole files, so most cases are rows of a table run through one parameterized test. The
 * FaceSetTest fixture gives each test a fresh folder tree holding a three-person set and an output
 * folder that already has files in it. It also saves the process's file size limit, so a case that
 * lowers the limit is undone in TearDown. The failure tests take a snapshot of the output folder
 * before and after, and list its parent to show that nothing was left beside it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/FaceConverter.h"
#include "platform/Classes.h"

namespace fs = std::filesystem;

namespace {

// Copies each character of AText as one byte with no terminator, so Bytes("P5") is exactly two
// bytes long.
std::vector<uint8_t> Bytes(const std::string& AText) { return std::vector<uint8_t>(AText.begin(), AText.end()); }

// Reads a whole file into memory, sizing the buffer from the stream's size first; used both to
// compare converted pictures and to take snapshots of folders.
std::vector<uint8_t> ReadFile(const std::string& AName) {
  TFileStream f(AName, TFileMode::fmOpenRead);
  std::vector<uint8_t> data(size_t(f.GetSize()));
  f.ReadBuffer(data.data(), int64_t(data.size()));
  return data;
}

// Creates or overwrites AName so it holds exactly AData; used to build PGM inputs and to place
// files in the output folder.
void WriteFile(const std::string& AName, const std::vector<uint8_t>& AData) {
  TFileStream f(AName, TFileMode::fmCreate);
  f.WriteBuffer(AData.data(), int64_t(AData.size()));
}

// Builds a PGM file as a header followed by ACount copies of one level. For example, Pgm("P5 2 1
// 255\n", 3) gives an 11-byte header and three bytes of 7. The count need not agree with the
// header, which lets cases make truncated or overlong pixel data.
std::vector<uint8_t> Pgm(const std::string& AHeader, size_t ACount, uint8_t AValue = 7) {
  std::vector<uint8_t> f = Bytes(AHeader);
  f.insert(f.end(), ACount, AValue);
  return f;
}

// Comments run from # to the end of the line and may sit between any header fields. The six bytes
// after the newline that follows 255 are the 3 x 2 pixels, and they are read unchanged because the
// maxval is 255.
TEST(PgmTest, ReadsHeaderWithCommentsAndData) {
  std::vector<uint8_t> f = Bytes("P5\n# made by hand\n3 # width\n 2\n255\n");
  const std::vector<uint8_t> pixels = {0, 1, 2, 253, 254, 255};
  f.insert(f.end(), pixels.begin(), pixels.end());
  const TGreyPicture p = ReadPgm(f, "hand.pgm");
  EXPECT_EQ(p.Width, 3);
  EXPECT_EQ(p.Height, 2);
  EXPECT_EQ(p.Pixels, pixels);
}

TEST(PgmTest, DataMayBeginWithAWhitespaceByte) {
  // The byte after the single separator is data even when it reads as a blank.
  std::vector<uint8_t> f = Bytes("P5 2 1 255\n");
  f.push_back(' ');
  f.push_back('\n');
  const TGreyPicture p = ReadPgm(f, "blank.pgm");
  EXPECT_EQ(p.Pixels, (std::vector<uint8_t>{' ', '\n'}));
}

// With maxval 15, levels are scaled onto 0..255: 7 becomes 7 * 255 / 15 = 119 and 8 becomes 136,
// while 0 and 15 map to the two ends.
TEST(PgmTest, LevelsOfASmallerMaxvalAreScaledTo255) {
  std::vector<uint8_t> f = Bytes("P5 4 1 15\n");
  f.insert(f.end(), {0, 7, 8, 15});
  EXPECT_EQ(ReadPgm(f, "small.pgm").Pixels, (std::vector<uint8_t>{0, 119, 136, 255}));
}

// One corrupt file: the case name used as the test's title suffix, the bytes to parse, and a piece
// of text the error message must contain.
struct TBadPgm {
  const char* Name;
  std::vector<uint8_t> Data;
  const char* Problem;
};

class PgmCorruptionTest : public ::testing::TestWithParam<TBadPgm> {};

// Every bad file must raise EInvalidPgm, and its message must quote the file name passed in and
// contain the expected problem; a file that parses reaches FAIL.
TEST_P(PgmCorruptionTest, IsRefusedWithTheFileAndTheProblem) {
  try {
    ReadPgm(GetParam().Data, "s1/1.pgm");
    FAIL() << "accepted";
  } catch (const EInvalidPgm& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("\"s1/1.pgm\""), std::string::npos) << m;
    EXPECT_NE(m.find(GetParam().Problem), std::string::npos) << m;
  }
}

// Offsets count from the first byte. In "P5 9x ..." the width starts at offset 3, just after "P5
// ". In "P5 2 1 255\n" the header takes 11 bytes, so the two pixels sit at offsets 11 and 12 and
// the extra byte at 13. The truncated case holds 92 * 112 - 1 = 10303 of the 10304 bytes needed.
INSTANTIATE_TEST_SUITE_P(
    Files, PgmCorruptionTest,
    ::testing::Values(TBadPgm{"Empty", {}, "\"P5\" signature"},
                      TBadPgm{"AsciiPgm", Pgm("P2 2 2 255\n", 4), "\"P5\" signature"},
                      TBadPgm{"ColourPpm", Pgm("P6 2 2 255\n", 12), "\"P5\" signature"},
                      TBadPgm{"OnlyMagic", Bytes("P5"), "file ends before the width"},
                      TBadPgm{"NoBlankAfterMagic", Pgm("P52 1 255\n", 2), "\"P5\" signature is followed by byte 0x32"},
                      TBadPgm{"NoHeight", Bytes("P5 92 "), "file ends before the height"},
                      TBadPgm{"CommentEatsTheRest", Bytes("P5 92 112 # 255\n"), "file ends before the maxval"},
                      TBadPgm{"LetterInWidth", Pgm("P5 9x 112 255\n", 10), "width at offset 3 is followed by byte 0x78"},
                      TBadPgm{"SignedWidth", Pgm("P5 -92 112 255\n", 10), "width expected at offset 3"},
                      TBadPgm{"TooManyDigits", Pgm("P5 000092 112 255\n", 10), "too many digits"},
                      TBadPgm{"ZeroWidth", Pgm("P5 0 112 255\n", 10), "size 0 x 112"},
                      TBadPgm{"TooWide", Pgm("P5 99999 1 255\n", 10), "size 99999 x 1"},
                      TBadPgm{"ZeroMaxval", Pgm("P5 2 2 0\n", 4), "maxval 0"},
                      TBadPgm{"SixteenBit", Pgm("P5 2 2 65535\n", 8), "maxval 65535"},
                      TBadPgm{"NoSeparatorAfterMaxval", Bytes("P5 2 2 255"), "file ends after the maxval"},
                      TBadPgm{"Truncated", Pgm("P5 92 112 255\n", 92 * 112 - 1), "truncated: 10303 of 10304"},
                      TBadPgm{"ExtraByteAfterPixels", Pgm("P5 2 1 255\n", 3), "after the 2 bytes of pixel data: 1 more at offset 13"},
                      TBadPgm{"LevelAboveMaxval", Pgm("P5 2 2 100\n", 4, 101), "level 101 at offset 11"}),
    [](const ::testing::TestParamInfo<TBadPgm>& AInfo) { return std::string(AInfo.param.Name); });

// Each expected level is the area-weighted mean of the source pixels lying under one output pixel,
// rounded to nearest with halves going up.
TEST(AreaResampleTest, WeighsEverySourcePixelByTheFractionItCovers) {
  struct TRow {
    TGreyPicture Source;
    int32_t Width, Height;
    std::vector<uint8_t> Expected;
  };
  // Rows appended one by one: GCC 12 at -O3 wrongly sees the vectors of a
  // braced array of rows as possibly uninitialised when it is destroyed.
  std::vector<TRow> rows;
  // Moves the pixel vectors into a new row, so each case reads as one call.
  auto row = [&](int32_t AW, int32_t AH, std::vector<uint8_t> APixels, int32_t AWidth, int32_t AHeight,
                 std::vector<uint8_t> AExpected) {
    rows.push_back(TRow{TGreyPicture{AW, AH, std::move(APixels)}, AWidth, AHeight, std::move(AExpected)});
  };
  row(2, 2, {1, 2, 2, 2}, 1, 1, {2});             // 1.75 rounds to 2
  row(2, 1, {0, 1}, 1, 1, {1});                   // 0.5 rounds up
  row(3, 1, {0, 3, 0}, 2, 1, {1, 1});             // (0 + 3/2) / 1.5 each
  row(3, 1, {30, 0, 90}, 2, 1, {20, 60});         // (30 + 0/2) / 1.5, (0/2 + 90) / 1.5
  row(1, 1, {77}, 3, 2, {77, 77, 77, 77, 77, 77});  // enlarging repeats
  // A uniform picture must stay uniform even when 4 / 3 source pixels fall on each output pixel.
  row(4, 4, std::vector<uint8_t>(16, 200), 3, 3, std::vector<uint8_t>(9, 200));
  for (const auto& r : rows) {
    const TGreyPicture out = AreaResample(r.Source, r.Width, r.Height);
    EXPECT_EQ(out.Width, r.Width);
    EXPECT_EQ(out.Height, r.Height);
    EXPECT_EQ(out.Pixels, r.Expected) << r.Source.Width << "x" << r.Source.Height;
  }
  // A pixel buffer shorter than Width * Height (3 bytes for 2 x 2) and a target width of 0 must
  // both raise ERangeError instead of giving a picture.
  EXPECT_THROW(AreaResample(TGreyPicture{2, 2, {1, 2, 3}}, 1, 1), ERangeError);
  EXPECT_THROW(AreaResample(TGreyPicture{1, 1, {1}}, 0, 1), ERangeError);
}

// The shared face folder was made from the shared database the same way:
// every converted picture must equal it byte for byte.
TEST(ConvertAttFacesTest, ReproducesTheSharedFaceFolder) {
  // The build defines FR_SHARED_DIR and FR_TEST_TMP_DIR. The output folder is wiped first, so
  // files from an earlier run cannot satisfy the checks.
  const std::string shared = std::string(FR_SHARED_DIR) + "/datasets";
  const std::string out = std::string(FR_TEST_TMP_DIR) + "/converted_faces";
  fs::remove_all(out);
  fs::create_directories(out);
  std::vector<std::string> written;
  // Test picture 0 makes the last picture of each person the Reco one. With 10 pictures, the
  // callback hears Train_1_1 to Train_1_9 and then Reco_1 at index 9, before anything of person 2.
  const TFaceSetShape shape =
      ConvertAttFaces(shared + "/att_faces", out, 0, [&](const std::string& AFile) { written.push_back(AFile); });
  EXPECT_EQ(shape.Persons, 40);
  EXPECT_EQ(shape.Pictures, 10);
  // 400 = 40 persons x 10 pictures, with one callback for each file written.
  ASSERT_EQ(written.size(), 400u);
  EXPECT_EQ(written.front(), out + "/Train_1_1.bmp");
  EXPECT_EQ(written[9], out + "/Reco_1.bmp");
  for (const std::string& file : written) {
    const std::string name = fs::path(file).filename().string();
    // Every converted picture must equal, byte for byte, the file of the same name in the shared
    // folder.
    ASSERT_EQ(ReadFile(file), ReadFile(shared + "/faces/" + name)) << name;
  }
}

// A small face set of its own below the test's scratch folder: persons
// s1..s3 with pictures 1..4 of a size other than the AT&T one, and an output
// folder already holding an earlier conversion and a file of the user's.
class FaceSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a folder named after itself, removed first so that files left by an earlier
    // run cannot affect the checks.
    FRoot = std::string(FR_TEST_TMP_DIR) + "/faceset_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(FRoot);
    for (int p = 1; p <= 3; ++p) {
      fs::create_directories(Format("%s/att/s%d", FRoot.c_str(), p));
      // Every picture is flat at level p * 10 + i, for example 23 for person 2 picture 3, so the
      // first pixel of a converted picture tells which source it came from.
      for (int i = 1; i <= 4; ++i)
        WriteFile(Format("%s/att/s%d/%d.pgm", FRoot.c_str(), p, i), Pgm("P5 40 48 255\n", 40 * 48, uint8_t(p * 10 + i)));
    }
    fs::create_directories(FRoot + "/out");
    // A stale Train_1_1.bmp that a successful conversion must replace, and a file of the user's
    // that it must keep.
    WriteFile(FRoot + "/out/Train_1_1.bmp", Bytes("an earlier conversion"));
    WriteFile(FRoot + "/out/notes.txt", Bytes("the user's own file"));
    ::getrlimit(RLIMIT_FSIZE, &FFileSizeLimit);
  }
  // Restores the file size limit saved in SetUp, because the WritesFail case lowers it for the
  // whole test process.
  void TearDown() override { ::setrlimit(RLIMIT_FSIZE, &FFileSizeLimit); }

  // Every file below AFolder with its bytes.
  static std::map<std::string, std::vector<uint8_t>> Contents(const std::string& AFolder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(AFolder))
      if (entry.is_regular_file()) files[fs::relative(entry.path(), AFolder).string()] = ReadFile(entry.path().string());
    return files;
  }
  // The entries of the output folder's parent: no temporary folder may stay.
  std::vector<std::string> Beside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FRoot)) names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string FRoot;
  rlimit FFileSizeLimit{};
};

TEST_F(FaceSetTest, AnySetOfPersonsAndPicturesAndAnySizeConverts) {
  // With test picture 2, picture 2 of each person becomes Reco and pictures 1, 3 and 4 become
  // training pictures 1 to 3. The 40 x 48 inputs come out as cFaceSize squares.
  const TFaceSetShape shape = ConvertAttFaces(FRoot + "/att", FRoot + "/out", 2);
  EXPECT_EQ(shape.Persons, 3);
  EXPECT_EQ(shape.Pictures, 4);
  const auto files = Contents(FRoot + "/out");
  // 13 = 3 persons x 4 pictures plus notes.txt; the stale Train_1_1.bmp is overwritten, not added
  // as another file.
  EXPECT_EQ(files.size(), 3u * 4u + 1u) << "twelve pictures and the user's file";
  EXPECT_EQ(files.at("notes.txt"), Bytes("the user's own file"));
  for (int p = 1; p <= 3; ++p) {
    // Picture 2 is the test picture; 1, 3, 4 become training pictures 1, 2, 3.
    const std::pair<std::string, int> names[] = {{Format("Reco_%d.bmp", p), 2},
                                                 {Format("Train_%d_1.bmp", p), 1},
                                                 {Format("Train_%d_2.bmp", p), 3},
                                                 {Format("Train_%d_3.bmp", p), 4}};
    for (const auto& [name, source] : names) {
      TBitmap picture;
      picture.LoadFromFile(FRoot + "/out/" + name);
      EXPECT_EQ(picture.Width(), cFaceSize) << name;
      EXPECT_EQ(picture.Height(), cFaceSize) << name;
      EXPECT_EQ(picture.ScanLine(0)[0], p * 10 + source) << name;  // a flat picture keeps its level
    }
  }
  // Only att and out may remain in the root, so any working folder made during the conversion must
  // be gone.
  EXPECT_EQ(Beside(), (std::vector<std::string>{"att", "out"}));
}

TEST_F(FaceSetTest, MissingOutputFolderIsMadeWithItsParents) {
  std::vector<std::string> told;
  ConvertAttFaces(FRoot + "/att", FRoot + "/new/faces", 0, [&](const std::string& AFile) { told.push_back(AFile); });
  // 12 = 3 persons x 4 pictures. With test picture 0, the last file announced is the Reco picture
  // of the last person.
  ASSERT_EQ(told.size(), 12u);
  EXPECT_EQ(told.back(), FRoot + "/new/faces/Reco_3.bmp");
  EXPECT_EQ(Contents(FRoot + "/new/faces").size(), 12u);
  EXPECT_TRUE(fs::exists(FRoot + "/new/faces/Train_3_3.bmp"));
  // The out folder from SetUp stays, and new was created together with faces below it.
  EXPECT_EQ(Beside(), (std::vector<std::string>{"att", "new", "out"}));
}

// A failed conversion leaves the output folder as it was, whatever stops it,
// and no temporary folder beside it.
struct TConversionFailure {
  const char* Name;
  // Spoil changes the fixture's folder tree before the run, and Message is a part that the error
  // text must contain.
  std::function<void(const std::string& ARoot)> Spoil;
  const char* Message;  // part of the error
};

class FailedConversionTest : public FaceSetTest, public ::testing::WithParamInterface<TConversionFailure> {};

TEST_P(FailedConversionTest, LeavesTheOutputFolderAsItWas) {
  // The snapshot is taken after spoiling, so changes made by the spoiler itself are not held
  // against the conversion.
  GetParam().Spoil(FRoot);
  const auto before = Contents(FRoot + "/out");
  try {
    ConvertAttFaces(FRoot + "/att", FRoot + "/out");
    FAIL() << "no error";
  } catch (const Exception& e) {
    // Any Exception is accepted, because the cases fail in different places: reading a source
    // picture or writing an output file.
    EXPECT_NE(std::string(e.what()).find(GetParam().Message), std::string::npos) << e.what();
  }
  // A failed conversion must leave every file in out with the same bytes as before, including the
  // stale Train_1_1.bmp.
  EXPECT_EQ(Contents(FRoot + "/out"), before);
  EXPECT_EQ(Beside(), (std::vector<std::string>{"att", "out"}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedConversionTest,
    ::testing::Values(
        // The last picture of the last person: everything else was written.
        TConversionFailure{"MalformedLastPicture",
                           [](const std::string& ARoot) { WriteFile(ARoot + "/att/s3/4.pgm", Bytes("P5 40 48 255\n")); },
                           "s3/4.pgm\": pixel data truncated"},
        TConversionFailure{"UnreadablePicture",
                           [](const std::string& ARoot) {
                             fs::remove(ARoot + "/att/s2/3.pgm");
                             // A dangling link: the entry exists under its name, but opening it
                             // fails.
                             fs::create_symlink("nowhere", ARoot + "/att/s2/3.pgm");
                           },
                           "s2/3.pgm"},
        // Writes that fail, as on a full disk: no file may grow beyond 2000
        // bytes, less than one picture.
        TConversionFailure{"WritesFail",
                           [](const std::string&) {
                             ::signal(SIGXFSZ, SIG_IGN);
                             // SIGXFSZ is ignored, so going over the limit makes the write return
                             // an error instead of ending the test process. The error then names
                             // Train_1_1.bmp, the first file written.
                             rlimit limit{};
                             ::getrlimit(RLIMIT_FSIZE, &limit);
                             // Only the soft limit is lowered and the hard limit stays as it was,
                             // so TearDown can raise the soft limit again.
                             limit.rlim_cur = 2000;
                             ::setrlimit(RLIMIT_FSIZE, &limit);
                           },
                           "Train_1_1.bmp"}),
    [](const ::testing::TestParamInfo<TConversionFailure>& AInfo) { return std::string(AInfo.param.Name); });

// Sets that are not face sets are refused before anything is read, naming
// the folder and what is wrong.
struct TBadSet {
  const char* Name;
  // Spoil edits the fixture's att folder into a layout that ScanFaceSet must refuse, and Message
  // is the problem the error must name.
  std::function<void(const std::string& AAtt)> Spoil;
  const char* Message;
};

class BadFaceSetTest : public FaceSetTest, public ::testing::WithParamInterface<TBadSet> {};

// Only ScanFaceSet runs here, so the refusal must come from the folder layout alone; the message
// must quote the folder before stating its problem.
TEST_P(BadFaceSetTest, IsRefusedNamingTheProblem) {
  GetParam().Spoil(FRoot + "/att");
  try {
    ScanFaceSet(FRoot + "/att");
    FAIL() << "accepted";
  } catch (const EInvalidFaceSet& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("Face database \"" + FRoot + "/att\": "), std::string::npos) << m;
    EXPECT_NE(m.find(GetParam().Message), std::string::npos) << m;
  }
}

// The s7 case shows that persons must be numbered without gaps. OtherCount adds a fifth picture to
// s3 only, so every person needs as many pictures as s1. OnePicture leaves only 1.pgm in each
// person, below the minimum of 2.
INSTANTIATE_TEST_SUITE_P(
    Sets, BadFaceSetTest,
    ::testing::Values(
        TBadSet{"NoFolder", [](const std::string& A) { fs::remove_all(A); }, "does not exist or is not a folder"},
        TBadSet{"NoPersons", [](const std::string& A) { fs::remove_all(A); fs::create_directories(A + "/faces"); },
                "no person folders s1, s2, ..."},
        TBadSet{"PersonMissing", [](const std::string& A) { fs::rename(A + "/s2", A + "/s7"); },
                "go up to s7, but s2 is missing"},
        TBadSet{"PictureMissing", [](const std::string& A) { fs::remove(A + "/s2/3.pgm"); },
                "s2 has pictures up to 4.pgm, but 3.pgm is missing"},
        TBadSet{"OtherCount",
                [](const std::string& A) { WriteFile(A + "/s3/5.pgm", Pgm("P5 1 1 255\n", 1)); },
                "s3 has 5 pictures, but s1 has 4"},
        TBadSet{"OnePicture",
                [](const std::string& A) {
                  for (int p = 1; p <= 3; ++p)
                    for (int i = 2; i <= 4; ++i) fs::remove(Format("%s/s%d/%d.pgm", A.c_str(), p, i));
                },
                "s1 has 1 picture (1.pgm, 2.pgm, ...), at least 2 are needed"}),
    [](const ::testing::TestParamInfo<TBadSet>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(FaceSetTest, OtherEntriesAreLeftAlone) {
  // Leading zeros, other names and files are not persons or pictures.
  fs::create_directories(FRoot + "/att/s04");
  fs::create_directories(FRoot + "/att/scans");
  WriteFile(FRoot + "/att/README", Bytes("notes"));
  WriteFile(FRoot + "/att/s1/01.pgm", Bytes("x"));
  WriteFile(FRoot + "/att/s1/1.txt", Bytes("x"));
  // The folders s04 and scans, the file README, and 01.pgm and 1.txt inside s1 are all ignored, so
  // the shape stays at 3 persons of 4 pictures.
  const TFaceSetShape shape = ScanFaceSet(FRoot + "/att");
  EXPECT_EQ(shape.Persons, 3);
  EXPECT_EQ(shape.Pictures, 4);
  // Test picture 5 is beyond the 4 pictures of each person and is refused with ERangeError.
  EXPECT_THROW(ConvertAttFaces(FRoot + "/att", FRoot + "/out", 5), ERangeError);
}

}  // namespace
