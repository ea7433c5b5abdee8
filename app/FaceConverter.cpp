/*
 * Reads binary PGM pictures, shrinks them by exact area averaging and writes them as grey bitmaps,
 * and turns a face database of numbered person folders into the demo's face folder. ScanFaceSet
 * checks folder and file names alone and yields the shape. WriteFaceFolderAs then loads, resamples
 * and saves every picture, naming one per person as its recognition picture. ConvertAttFaces
 * stages that writing in a temporary folder beside the target and moves the results in only once
 * all are written, while WriteFaceFolder writes straight into a given folder. Problems surface as
 * exceptions that name the file or folder.
 */
#include "app/FaceConverter.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Classes.h"

namespace {

[[noreturn]] void Invalid(const std::string& AName, const std::string& AProblem) {
  throw EInvalidPgm("Invalid PGM \"" + AName + "\": " + AProblem);
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads the header of a PGM token by token, skipping whitespace and comments.
class TPgmHeaderReader {
 public:
  TPgmHeaderReader(const std::vector<uint8_t>& AData, const std::string& AName) : FData(AData), FName(AName) {}

  // A decimal number of at most 5 digits (enough for any PGM field).
  uint32_t Number(const char* AWhat) {
    // Whitespace and comments are skipped first, so at is the offset of the number itself, which
    // every message below reports.
    SkipSpaceAndComments();
    const size_t at = FPos;
    if (FPos >= FData.size()) Invalid(FName, Format("file ends before the %s at offset %zu", AWhat, at));
    uint32_t value = 0;
    int digits = 0;
    while (FPos < FData.size() && FData[FPos] >= '0' && FData[FPos] <= '9') {
      // Five digits bound the value to 99999, so the uint32_t arithmetic cannot overflow; a sixth
      // digit fails at once.
      if (++digits > 5) Invalid(FName, Format("%s at offset %zu has too many digits", AWhat, at));
      value = value * 10 + (FData[FPos] - '0');
      ++FPos;
    }
    // No digits means the byte at FPos is not a digit; FPos is inside the data here because the
    // end was ruled out above.
    if (digits == 0)
      Invalid(FName, Format("%s expected at offset %zu, found byte 0x%02X", AWhat, at, unsigned(FData[FPos])));
    // A number may end the data or be followed by whitespace or a comment; "12x" fails here rather
    // than reading as 12.
    if (FPos < FData.size() && !IsSpace(FData[FPos]) && FData[FPos] != '#')
      Invalid(FName, Format("%s at offset %zu is followed by byte 0x%02X instead of whitespace", AWhat, at,
                            unsigned(FData[FPos])));
    return value;
  }

  // After the maxval exactly one whitespace byte separates header and data.
  size_t DataStart() {
    // Only the single whitespace byte right after the maxval is consumed, so pixel data starting
    // with a whitespace-valued byte is kept intact; a comment directly after the maxval is refused
    // here.
    if (FPos >= FData.size() || !IsSpace(FData[FPos]))
      Invalid(FName, Format("file ends after the maxval at offset %zu", FPos));
    return FPos + 1;
  }

 private:
  void SkipSpaceAndComments() {
    while (FPos < FData.size()) {
      if (IsSpace(FData[FPos])) {
        ++FPos;
      } else if (FData[FPos] == '#') {
        while (FPos < FData.size() && FData[FPos] != '\n' && FData[FPos] != '\r') ++FPos;
      } else {
        break;
      }
    }
  }

  const std::vector<uint8_t>& FData;
  const std::string& FName;
  size_t FPos = 2;  // after the magic
};

}  // namespace

TGreyPicture ReadPgm(const std::vector<uint8_t>& AData, const std::string& AName) {
  if (AData.size() < 2 || AData[0] != 'P' || AData[1] != '5')
    Invalid(AName, "not a binary PGM file (no \"P5\" signature at offset 0)");
  // Exactly "P5" with nothing after it passes this check; reading the width then reports that the
  // file ends.
  if (AData.size() > 2 && !IsSpace(AData[2]) && AData[2] != '#')
    Invalid(AName, Format("the \"P5\" signature is followed by byte 0x%02X instead of whitespace", unsigned(AData[2])));
  TPgmHeaderReader header(AData, AName);
  const uint32_t width = header.Number("width");
  const uint32_t height = header.Number("height");
  const uint32_t maxval = header.Number("maxval");
  // Both sides are bounded before they are multiplied, so count below stays within cMaxDimension
  // squared.
  if (width == 0 || height == 0 || width > uint32_t(TBitmap::cMaxDimension) ||
      height > uint32_t(TBitmap::cMaxDimension))
    Invalid(AName, Format("size %u x %u is outside 1 to %d on each side", width, height, TBitmap::cMaxDimension));
  if (maxval == 0 || maxval > 255)
    Invalid(AName, Format("maxval %u is outside 1 to 255 (only one byte per pixel is read)", maxval));
  const size_t dataStart = header.DataStart();
  const size_t count = size_t{width} * height;
  // DataStart required a byte at FPos, so dataStart is at most the data size and this subtraction
  // cannot wrap.
  const size_t available = AData.size() - dataStart;
  if (available < count)
    Invalid(AName, Format("pixel data truncated: %zu of %zu bytes at offset %zu", available, count, dataStart));
  if (available > count)
    Invalid(AName, Format("extra data after the %zu bytes of pixel data: %zu more at offset %zu", count,
                          available - count, dataStart + count));

  TGreyPicture picture;
  picture.Width = static_cast<int32_t>(width);
  picture.Height = static_cast<int32_t>(height);
  picture.Pixels.assign(AData.begin() + static_cast<ptrdiff_t>(dataStart),
                        AData.begin() + static_cast<ptrdiff_t>(dataStart + count));
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = picture.Pixels[i];
    if (v > maxval)
      Invalid(AName, Format("level %u at offset %zu exceeds the maxval %u", v, dataStart + i, maxval));
    // Rescales to 0..255, rounding to nearest with halves up, as (v*510 + maxval) / (2*maxval).
    // With maxval 2, level 1 gives 512/4 = 128 and level 2 gives 1022/4 = 255. At maxval 255 the
    // bytes already are levels and stay as they are.
    if (maxval != 255) picture.Pixels[i] = static_cast<uint8_t>((v * 255 * 2 + maxval) / (2 * maxval));
  }
  return picture;
}

TGreyPicture LoadPgmFile(const std::string& AFileName) {
  TFileStream file(AFileName, TFileMode::fmOpenRead);
  const int64_t size = file.GetSize();
  // A 16384 x 16384 picture plus a generous header; anything larger is no PGM of ours.
  constexpr int64_t cMaxFileSize = int64_t{TBitmap::cMaxDimension} * TBitmap::cMaxDimension + 4096;
  // The size is checked before a buffer is sized from it; a negative size from the stream is
  // refused the same way.
  if (size < 0 || size > cMaxFileSize)
    Invalid(AFileName, Format("file of %lld bytes is larger than any picture read here", static_cast<long long>(size)));
  std::vector<uint8_t> data(static_cast<size_t>(size));
  file.ReadBuffer(data.data(), size);
  return ReadPgm(data, AFileName);
}

TGreyPicture AreaResample(const TGreyPicture& ASource, int32_t AWidth, int32_t AHeight) {
  // The source must be non-empty and hold exactly Width x Height bytes, and the target must be at
  // least 1 x 1; anything else raises ERangeError.
  if (ASource.Width <= 0 || ASource.Height <= 0 ||
      ASource.Pixels.size() != size_t(ASource.Width) * size_t(ASource.Height) || AWidth <= 0 || AHeight <= 0)
    throw ERangeError(Format("AreaResample: cannot take a %d x %d picture to %d x %d", ASource.Width,
                             ASource.Height, AWidth, AHeight));
  // Everything is done in int64_t because the weighted sums reach sw*sh*255, which can exceed 32
  // bits for large pictures.
  const int64_t sw = ASource.Width, sh = ASource.Height, dw = AWidth, dh = AHeight;
  // Coordinates scaled by the output size: source pixel x spans [x*dw, (x+1)*dw),
  // output pixel X spans [X*sw, (X+1)*sw). Each output pixel's weights add up
  // to sw*sh in units of 1/(dw*dh) of a source pixel.
  auto overlaps = [](int64_t AOut, int64_t AOutLen, int64_t AInLen) {
    std::vector<std::pair<int64_t, int64_t>> weights;  // (source index, weight)
    // Take a 92-wide source and a 32-wide output, output pixel 0: lo = 0 and hi = 92. Source
    // pixels 0, 1 and 2 span [0,32), [32,64) and [64,96), so they get weights 32, 32 and 28, which
    // add up to 92.
    const int64_t lo = AOut * AInLen, hi = (AOut + 1) * AInLen;
    // Starts at the source pixel that contains lo and stops at the first source pixel that begins
    // at or after hi; b > a drops empty overlaps.
    for (int64_t s = lo / AOutLen; s * AOutLen < hi; ++s) {
      const int64_t a = std::max(lo, s * AOutLen), b = std::min(hi, (s + 1) * AOutLen);
      if (b > a) weights.emplace_back(s, b - a);
    }
    return weights;
  };
  TGreyPicture out;
  out.Width = AWidth;
  out.Height = AHeight;
  out.Pixels.resize(size_t(AWidth) * size_t(AHeight));
  const int64_t total = sw * sh;
  for (int64_t y = 0; y < dh; ++y) {
    // The vertical weights depend only on y, so they are computed once per row; the horizontal
    // ones are recomputed for each x.
    const auto wy = overlaps(y, dh, sh);
    for (int64_t x = 0; x < dw; ++x) {
      const auto wx = overlaps(x, dw, sw);
      int64_t sum = 0;
      for (const auto& [sy, ky] : wy)
        for (const auto& [sx, kx] : wx) sum += ky * kx * ASource.Pixels[size_t(sy * sw + sx)];
      // sum carries a total weight of sw*sh, and adding half of it before dividing rounds to
      // nearest with halves up. For 92 x 112 to 32 x 32, total is 10304.
      out.Pixels[size_t(y * dw + x)] = static_cast<uint8_t>((2 * sum + total) / (2 * total));
    }
  }
  return out;
}

void GreyPictureToBitmap(const TGreyPicture& APicture, TBitmap& ABitmap) {
  // Copies row by row through ScanLine, which leaves the bitmap's own row order and layout to it
  // instead of assuming they match the top-first Pixels.
  ABitmap.SetSize(APicture.Width, APicture.Height);  // grey palette
  for (int32_t row = 0; row < APicture.Height; ++row)
    std::memcpy(ABitmap.ScanLine(row), APicture.Pixels.data() + size_t(row) * size_t(APicture.Width),
                size_t(APicture.Width));
}

namespace {

[[noreturn]] void BadSet(const std::string& AFolder, const std::string& AProblem) {
  throw EInvalidFaceSet("Face database \"" + AFolder + "\": " + AProblem);
}

// The number a name "<prefix><digits><suffix>" carries, or 0 when the name has
// another form (leading zeros, no digits, more than 9 digits).
int32_t NumberIn(const std::string& AName, const std::string& APrefix, const std::string& ASuffix) {
  // The name must be longer than prefix and suffix together, so at least one character lies
  // between them; "s" with prefix "s" gives 0.
  if (AName.size() <= APrefix.size() + ASuffix.size() || AName.compare(0, APrefix.size(), APrefix) != 0 ||
      AName.compare(AName.size() - ASuffix.size(), ASuffix.size(), ASuffix) != 0)
    return 0;
  const std::string digits = AName.substr(APrefix.size(), AName.size() - APrefix.size() - ASuffix.size());
  // At most nine digits keep the value below 10^9, inside int32_t. A leading zero makes "s01" or
  // "0.pgm" count as no number, so every counted number is at least 1 and no two names give the
  // same number.
  if (digits.size() > 9 || digits[0] == '0') return 0;
  int32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The numbers of the entries of AFolder named <prefix><n><suffix> that are
// folders (AFolders) or not, in ascending order.
std::vector<int32_t> NumberedEntries(const std::string& AFolder, const std::string& APrefix,
                                     const std::string& ASuffix, bool AFolders) {
  std::vector<int32_t> numbers;
  std::error_code ec;
  // Iteration stops at the first error, which is raised after the loop. An entry whose type cannot
  // be read gets false from is_directory and counts as a non-folder.
  for (std::filesystem::directory_iterator it(AFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const int32_t n = NumberIn(it->path().filename().string(), APrefix, ASuffix);
    std::error_code typeError;
    if (n > 0 && it->is_directory(typeError) == AFolders) numbers.push_back(n);
  }
  if (ec) BadSet(AFolder, "the folder cannot be read: " + ec.message());
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The first number of 1, 2, ... missing from the ascending ANumbers, or 0.
int32_t FirstGap(const std::vector<int32_t>& ANumbers) {
  // Example: {1, 2, 4} differs at index 2 and gives 3; {1, 2, 3} and an empty list both give 0.
  for (size_t i = 0; i < ANumbers.size(); ++i)
    if (ANumbers[i] != int32_t(i + 1)) return int32_t(i + 1);
  return 0;
}

// A temporary folder beside ATarget (in the same parent folder, so that its
// files move into place by renaming), removed with what is left in it when
// the scope ends.
class TStagingFolder {
 public:
  explicit TStagingFolder(const std::filesystem::path& ATarget) {
    // The name is a dot, the target's name and a suffix, placed in the target's parent so that it
    // sits beside the target.
    const std::filesystem::path parent = ATarget.parent_path();
    // Built by appending: GCC 12 at -O3 wrongly sees "." + name as overlapping.
    std::string hidden = ".";
    hidden.append(ATarget.filename().string());
    hidden.append(".converting-XXXXXX");
    std::string pattern = (parent / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp fills in the trailing XXXXXX of the buffer in place, so the path actually made is
    // read back from name.
    if (::mkdtemp(name.data()) == nullptr)
      throw EFCreateError(Format("Cannot make a temporary folder \"%s\" beside the output folder: %s",
                                 pattern.c_str(), std::strerror(errno)));
    FPath = name.data();
  }
  ~TStagingFolder() {
    std::error_code ec;
    // Errors are ignored so that destruction never throws, also while an exception unwinds; an
    // empty path means Release was called.
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
  }
  TStagingFolder(const TStagingFolder&) = delete;
  TStagingFolder& operator=(const TStagingFolder&) = delete;
  const std::string& Path() const { return FPath; }
  // The folder became the target: nothing is left to remove.
  void Release() { FPath.clear(); }

 private:
  std::string FPath;
};

int32_t CheckedTestPicture(const TFaceSetShape& AShape, int32_t ATestPicture) {
  // 0 selects the last picture, so with 10 pictures 0 gives 10; 11 or -1 raise ERangeError.
  const int32_t k = ATestPicture == 0 ? AShape.Pictures : ATestPicture;
  if (k < 1 || k > AShape.Pictures)
    throw ERangeError(Format("Test picture %d out of range: the database has pictures 1 to %d of each person",
                             ATestPicture, AShape.Pictures));
  return k;
}

}  // namespace

TFaceSetShape ScanFaceSet(const std::string& AAttFolder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(AAttFolder, ec)) BadSet(AAttFolder, "the folder does not exist or is not a folder");
  const std::vector<int32_t> persons = NumberedEntries(AAttFolder, "s", "", true);
  if (persons.empty()) BadSet(AAttFolder, "no person folders s1, s2, ... in it");
  // persons is sorted, so back() is the highest number. With folders s1, s2 and s4, the message
  // names s4 and the gap s3.
  if (const int32_t gap = FirstGap(persons))
    BadSet(AAttFolder, Format("the person folders go up to s%d, but s%d is missing", persons.back(), gap));
  TFaceSetShape shape;
  shape.Persons = persons.back();
  for (int32_t p = 1; p <= shape.Persons; ++p) {
    const std::string folder = Format("%s/s%d", AAttFolder.c_str(), p);
    const std::vector<int32_t> pictures = NumberedEntries(folder, "", ".pgm", false);
    if (const int32_t gap = FirstGap(pictures))
      BadSet(AAttFolder, Format("s%d has pictures up to %d.pgm, but %d.pgm is missing", p, pictures.back(), gap));
    const int32_t count = static_cast<int32_t>(pictures.size());
    // Person 1 fixes the picture count and every later person must match it, so an empty or
    // shorter folder fails as a count mismatch.
    if (p == 1) {
      if (count < 2)
        BadSet(AAttFolder, Format("s1 has %d picture%s (1.pgm, 2.pgm, ...), at least 2 are needed (one to train, "
                                  "one to recognise)", count, count == 1 ? "" : "s"));
      shape.Pictures = count;
    } else if (count != shape.Pictures) {
      BadSet(AAttFolder, Format("s%d has %d pictures, but s1 has %d (every person needs the same number)", p, count,
                                shape.Pictures));
    }
  }
  return shape;
}

namespace {

// Writes the pictures into AOutFolder and tells AProgress their names in
// AFinalFolder, where they end up.
void WriteFaceFolderAs(const std::string& AAttFolder, const TFaceSetShape& AShape, const std::string& AOutFolder,
                       int32_t ATestPicture, const std::function<void(const std::string&)>& AProgress,
                       const std::string& AFinalFolder) {
  // The test picture is checked before any file is read or written.
  const int32_t k = CheckedTestPicture(AShape, ATestPicture);
  TBitmap bitmap;
  for (int32_t p = 1; p <= AShape.Persons; ++p) {
    for (int32_t i = 1; i <= AShape.Pictures; ++i) {
      const std::string source = Format("%s/s%d/%d.pgm", AAttFolder.c_str(), p, i);
      const TGreyPicture picture = LoadPgmFile(source);
      GreyPictureToBitmap(AreaResample(picture, cFaceSize, cFaceSize), bitmap);
      const std::string name =
          i == k ? Format("Reco_%d.bmp", p) : Format("Train_%d_%d.bmp", p, i < k ? i : i - 1);
      bitmap.SaveToFile(AOutFolder + "/" + name);
      if (AProgress) AProgress(AFinalFolder + "/" + name);
    }
  }
}

}  // namespace

void WriteFaceFolder(const std::string& AAttFolder, const TFaceSetShape& AShape, const std::string& AOutFolder,
                     int32_t ATestPicture, const std::function<void(const std::string&)>& AProgress) {
  // The writing folder and the final folder are the same here, so the progress names are where the
  // files already are.
  WriteFaceFolderAs(AAttFolder, AShape, AOutFolder, ATestPicture, AProgress, AOutFolder);
}

TFaceSetShape ConvertAttFaces(const std::string& AAttFolder, const std::string& AOutFolder, int32_t ATestPicture,
                              const std::function<void(const std::string&)>& AProgress) {
  namespace fs = std::filesystem;
  const TFaceSetShape shape = ScanFaceSet(AAttFolder);
  // Checked before any folder is made or changed, so a bad test picture leaves the disk untouched.
  CheckedTestPicture(shape, ATestPicture);
  if (AOutFolder.empty()) throw EFCreateError("Cannot convert into an output folder without a name");
  // "out/" and "out" are the same folder; its parent holds the temporary one.
  fs::path target = fs::absolute(fs::path(AOutFolder)).lexically_normal();
  // A trailing slash leaves lexically_normal with an empty file name, so the parent is the folder
  // itself: "/w/out/" becomes "/w/out".
  if (!target.has_filename()) target = target.parent_path();
  std::error_code ec;
  const bool exists = fs::exists(target, ec);
  if (exists && !fs::is_directory(target, ec))
    throw EFCreateError(Format("Cannot convert into \"%s\": it is not a folder", AOutFolder.c_str()));
  if (!exists) {
    // Only the parents are made here; the target itself comes into being when the staging folder
    // is renamed below.
    fs::create_directories(target.parent_path(), ec);
    if (ec)
      throw EFCreateError(Format("Cannot make the folder \"%s\": %s", target.parent_path().string().c_str(),
                                 ec.message().c_str()));
  }

  TStagingFolder staging(target);
  WriteFaceFolderAs(AAttFolder, shape, staging.Path(), ATestPicture, AProgress, AOutFolder);
  if (!exists) {
    // The whole folder moves into place at once.
    if (::rename(staging.Path().c_str(), target.c_str()) != 0)
      throw EFCreateError(Format("Cannot move the converted pictures to \"%s\": %s", AOutFolder.c_str(),
                                 std::strerror(errno)));
    // After the rename, the staging path names the target, so Release keeps the destructor from
    // deleting the result.
    staging.Release();
    return shape;
  }
  // Into an existing folder picture by picture, each replacing its namesake
  // at once; nothing is moved before all are written.
  std::vector<std::string> names;
  // Every picture is written by now; the names are sorted so they are moved in a fixed order.
  for (const auto& entry : fs::directory_iterator(staging.Path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Each rename replaces any file of the same name in the target. The staging folder, whether
  // empty or still holding what was not moved after a failure, is removed when staging goes out of
  // scope.
  for (const std::string& name : names)
    if (::rename((staging.Path() + "/" + name).c_str(), (target / name).c_str()) != 0)
      throw EFCreateError(Format("Cannot move the converted picture \"%s\" into \"%s\": %s", name.c_str(),
                                 AOutFolder.c_str(), std::strerror(errno)));
  return shape;
}
