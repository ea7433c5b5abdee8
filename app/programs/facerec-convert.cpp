// facerec-convert: turns the AT&T face database into the demo's face folder.
#include <cstdio>
#include <charconv>
#include <cstring>
#include <string>

#include "app/FaceConverter.h"

namespace {

// Status 1 covers every Exception thrown by the scan or the conversion; status 2 covers every
// command-line problem, including a K larger than the scanned picture count.
constexpr int cExitLoadFailure = 1;
constexpr int cExitUsage = 2;

// Writes the usage text to AOut; main sends it to stdout and returns 0 after it.
void PrintHelp(std::FILE* AOut) {
  std::fputs(
      "Usage: facerec-convert [--test-picture K] ATT_DIR OUT_DIR\n"
      "\n"
      "Converts a face database laid out as the AT&T face database (\"The Database\n"
      "of Faces\", AT&T Laboratories Cambridge), ATT_DIR/s<p>/<i>.pgm for persons\n"
      "1..P and pictures 1..N (binary PGM of any size, the same N >= 2 for every\n"
      "person; the AT&T set has 40 persons, 10 pictures of 92 x 112), into the\n"
      "face folder that facerec reads: picture K (the test picture, N unless\n"
      "--test-picture says otherwise) becomes OUT_DIR/Reco_<p>.bmp, the other\n"
      "N-1 in ascending order become OUT_DIR/Train_<p>_1.bmp to\n"
      "Train_<p>_<N-1>.bmp, each reduced to 32 x 32 by area averaging and\n"
      "written as an 8-bit grey-palette BMP, rows bottom-up. Read such a folder\n"
      "with facerec --persons P --pictures N-1.\n"
      "\n"
      "The pictures are written into a temporary folder beside OUT_DIR and moved\n"
      "into it only when all are written: a failed conversion leaves OUT_DIR as it\n"
      "was. A missing OUT_DIR is made; other files in an existing one stay.\n"
      "Prints one line saying what was written.\n"
      "\n"
      "Options:\n"
      "  --test-picture K   the picture (1 to N) of each person to recognise\n"
      "                     (default N, the last)\n"
      "  --help             show this text and exit\n"
      "\n"
      "Exit status: 0 all pictures converted; 1 the database is not such a set, or\n"
      "a picture could not be read or written (the message names it; OUT_DIR is\n"
      "left as it was); 2 wrong command line (also a K beyond N).\n",
      AOut);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folders[2];
  int count = 0;
  // Zero stands for "no --test-picture given": it is passed on unchanged to ConvertAttFaces and is
  // turned into the picture count only for the final report.
  int32_t testPicture = 0;  // the last picture of the set
  for (int i = 1; i < argc; ++i) {
    // Help takes effect as soon as it is met, so arguments after it are not checked, while a
    // faulty argument before it has already returned.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintHelp(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--test-picture") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "facerec-convert: --test-picture needs a value (see --help)\n");
        return cExitUsage;
      }
      const char* value = argv[++i];
      const char* last = value + std::strlen(value);
      int32_t k = 0;
      const std::from_chars_result read = std::from_chars(value, last, k);
      // Refuses a failed parse, trailing text ("3x" parses 3 but leaves ptr on 'x'), an empty
      // value and any number below 1; a value above N is caught only after the scan.
      if (read.ec != std::errc() || read.ptr != last || *value == '\0' || k < 1) {
        std::fprintf(stderr, "facerec-convert: --test-picture needs a picture number from 1, not \"%s\" (see --help)\n",
                     value);
        return cExitUsage;
      }
      testPicture = k;
      continue;
    }
    // A lone "-" has no second character and so counts as a folder, not an option.
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "facerec-convert: unknown option \"%s\" (see --help)\n", argv[i]);
      return cExitUsage;
    }
    if (count == 2) {
      std::fprintf(stderr, "facerec-convert: too many arguments (see --help)\n");
      return cExitUsage;
    }
    folders[count++] = argv[i];
  }
  // Both folders must be given and be non-empty, so zero or one positional argument ends here with
  // status 2.
  if (count != 2 || folders[0].empty() || folders[1].empty()) {
    std::fprintf(stderr, "facerec-convert: expected ATT_DIR and OUT_DIR (see --help)\n");
    return cExitUsage;
  }
  try {
    // The set is scanned before anything is converted, so a K beyond N is refused with status 2
    // before any file is written; a set that does not fit the layout throws and exits with 1.
    const TFaceSetShape shape = ScanFaceSet(folders[0]);
    if (testPicture > shape.Pictures) {
      std::fprintf(stderr,
                   "facerec-convert: --test-picture %d is beyond the %d pictures of each person in \"%s\" (see "
                   "--help)\n",
                   testPicture, shape.Pictures, folders[0].c_str());
      return cExitUsage;
    }
    ConvertAttFaces(folders[0], folders[1], testPicture);
    // The picture number named in the report: with no option and N = 10, k = 10.
    const int32_t k = testPicture == 0 ? shape.Pictures : testPicture;
    // Counts all pictures, test ones included: 40 persons of 10 pictures report 400, named
    // Train_<p>_1 to Train_<p>_9 plus Reco_<p>.
    std::printf("facerec-convert: wrote %d pictures of %d persons into \"%s\": Train_<p>_1.bmp to Train_<p>_%d.bmp "
                "and Reco_<p>.bmp (picture %d of each person)\n",
                shape.Persons * shape.Pictures, shape.Persons, folders[1].c_str(), shape.Pictures - 1, k);
  } catch (const Exception& e) {
    std::fprintf(stderr, "facerec-convert: %s\n", e.what());
    return cExitLoadFailure;
  }
  return 0;
}
