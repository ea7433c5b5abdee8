// Turning a face database laid out as the AT&T face database ("The Database
// of Faces", AT&T Laboratories Cambridge) into the demo's face folder.
//
// The database holds s<p>/<i>.pgm, binary PGM (P5), for persons p = 1..P and
// pictures i = 1..N, the same N >= 2 for every person (the AT&T set: 40
// persons, 10 pictures of 92 x 112 pixels). One picture of each person (the
// last unless told otherwise) becomes Reco_<p>.bmp, the others in ascending
// order Train_<p>_1.bmp to Train_<p>_<N-1>.bmp: each is reduced to 32 x 32 by
// area averaging, whatever its size, and written as an 8-bit grey-palette
// BMP, rows bottom-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/SysUtils.h"

// A PGM file that cannot be used: "Invalid PGM "<file>": <problem>".
class EInvalidPgm : public Exception {
  using Exception::Exception;
};

// A database folder that does not hold a face set:
// "Face database "<folder>": <problem>".
class EInvalidFaceSet : public Exception {
  using Exception::Exception;
};

// A grey picture, rows top to bottom, one byte per pixel, levels 0..255.
struct TGreyPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Pixels;  // Width x Height bytes, top row first
};

// Reads a binary PGM (P5) with a maxval of 1 to 255: the magic and the header
// numbers each followed by whitespace ("#" comments run to the end of the
// line), a single whitespace byte after the maxval, then exactly Width x
// Height bytes, which end the file (more bytes are refused as well). Levels
// of a maxval below 255 are scaled to 0..255 (rounded to nearest). Every
// deviation raises EInvalidPgm naming AName, the problem and its offset.
TGreyPicture ReadPgm(const std::vector<uint8_t>& AData, const std::string& AName);
TGreyPicture LoadPgmFile(const std::string& AFileName);

// Area averaging: output pixel (x, y) is the mean of the source over the
// rectangle it covers, every source pixel weighted by the fraction of it
// inside, rounded to the nearest level (halves up). Exact integer arithmetic.
TGreyPicture AreaResample(const TGreyPicture& ASource, int32_t AWidth, int32_t AHeight);

// The picture as an 8-bit grey-palette bitmap (palette index = grey level).
void GreyPictureToBitmap(const TGreyPicture& APicture, TBitmap& ABitmap);

// Size of the pictures of the AT&T database as distributed, and of the face
// folder.
inline constexpr int32_t cAttWidth = 92;
inline constexpr int32_t cAttHeight = 112;
inline constexpr int32_t cFaceSize = 32;
inline constexpr int32_t cAttPersons = 40;
inline constexpr int32_t cAttPictures = 10;

// The shape of a face database: persons 1..Persons with pictures
// 1..Pictures each.
struct TFaceSetShape {
  int32_t Persons = 0;
  int32_t Pictures = 0;
};

// Looks at the folder names s<p> (decimal, no leading zeros) and the file
// names <i>.pgm in them (other entries are left alone): the persons must be
// s1 to sP without a gap, each with the pictures 1.pgm to N.pgm without a gap
// and the same N >= 2. Anything else raises EInvalidFaceSet naming the folder
// and what is missing or different. Reads no picture.
TFaceSetShape ScanFaceSet(const std::string& AAttFolder);

// Converts the database in AAttFolder into the face folder AOutFolder with
// picture ATestPicture (1 to N; 0 means N, the last) of each person as its
// Reco_<p>.bmp. All or nothing: the pictures are written into a temporary
// folder beside AOutFolder and moved into place only when every one of them
// is written, so a failure (a missing or malformed picture, a full disk)
// leaves AOutFolder as it was and raises the error, which names the file. A
// missing AOutFolder is made (with its missing parents). Other files in an
// existing AOutFolder stay; pictures of the same names are replaced.
// AProgress, when set, is told the final name of each picture when it has been
// written to the temporary folder. Returns the database's shape. A test
// picture outside 1 to N raises ERangeError naming it.
TFaceSetShape ConvertAttFaces(const std::string& AAttFolder, const std::string& AOutFolder, int32_t ATestPicture = 0,
                              const std::function<void(const std::string&)>& AProgress = {});

// The pictures alone, written straight into the existing folder AOutFolder
// (no temporary folder; on a failure the pictures written before stay), for
// a database of the shape AShape. ATestPicture as for ConvertAttFaces.
void WriteFaceFolder(const std::string& AAttFolder, const TFaceSetShape& AShape, const std::string& AOutFolder,
                     int32_t ATestPicture, const std::function<void(const std::string&)>& AProgress = {});
