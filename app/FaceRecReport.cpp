/*
 * Turns one face-recognition demo run into either a JSON document or a self-contained HTML page.
 * DemoJsonText and ErrorJsonText build ordered JSON and serialize it through JsonText.
 * WriteHtmlReport builds the whole page in memory. It escapes names, captions and messages through
 * Html, which first repairs invalid UTF-8 via ValidUtf8, and it inlines each picture file as
 * base64 data. The finished page goes to a temporary file beside the target, which is renamed over
 * it only after writing and closing succeed, so a failed write never leaves a partial page at the
 * target name.
 */
#include "app/FaceRecReport.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/NumberFormat.h"
#include "platform/SysUtils.h"

namespace {

using TJson = nlohmann::ordered_json;

// Every document is valid UTF-8: bytes that are not (a folder name on
// Linux can be anything) become U+FFFD.
std::string JsonText(const TJson& ADocument) {
  return ADocument.dump(2, ' ', false, TJson::error_handler_t::replace);
}

// Length of the UTF-8 sequence at AText[AAt], or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view AText, size_t AAt) {
  // Casting to unsigned char keeps the comparisons with 0x80 and above correct whether plain char
  // is signed or not.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(AText[i]); };
  const unsigned char lead = byte(AAt);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  // Continuation bytes 0x80–0xBF cannot start a sequence. 0xC0 and 0xC1 could only start overlong
  // two-byte forms, and 0xF5–0xFF are never valid, so these all fall to the final else.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid, so its lead byte becomes one
  // U+FFFD and scanning resumes at the next byte.
  if (AAt + length > AText.size()) return 0;
  // Only the second byte has a narrowed range. For example, E0 80 80 fails because 0x80 < 0xA0,
  // and ED A0 80 (a surrogate) fails because 0xA0 > 0x9F.
  if (byte(AAt + 1) < low || byte(AAt + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(AAt + i) < 0x80 || byte(AAt + i) > 0xBF) return 0;
  return length;
}

std::string Html(std::string_view AText) {
  std::string out;
  // Validation runs first so the page stays valid UTF-8. Escaping both quote kinds makes the
  // result usable inside attribute values as well as in element text.
  for (const char c : ValidUtf8(AText)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Base64(const std::vector<char>& AData) {
  static const char cDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four digits per started group of three bytes; for example, 4 bytes give (4+2)/3*4 = 8
  // characters.
  out.reserve((AData.size() + 2) / 3 * 4);
  for (size_t i = 0; i < AData.size(); i += 3) {
    // A short last group is zero-padded. For example, the single byte 0x4D gives v = 0x4D0000,
    // digits 19 'T' and 16 'Q', then "==", so the output is "TQ==".
    uint32_t v = uint32_t(static_cast<unsigned char>(AData[i])) << 16;
    if (i + 1 < AData.size()) v |= uint32_t(static_cast<unsigned char>(AData[i + 1])) << 8;
    if (i + 2 < AData.size()) v |= static_cast<unsigned char>(AData[i + 2]);
    out += cDigits[(v >> 18) & 63];
    out += cDigits[(v >> 12) & 63];
    out += i + 1 < AData.size() ? cDigits[(v >> 6) & 63] : '=';
    out += i + 2 < AData.size() ? cDigits[v & 63] : '=';
  }
  return out;
}

// Splits only on '/'. A name without a slash is returned whole, and one ending in '/' gives an
// empty string.
std::string BaseName(const std::string& AFile) {
  const size_t slash = AFile.find_last_of('/');
  return slash == std::string::npos ? AFile : AFile.substr(slash + 1);
}

// The picture file as an <img> with its bytes inline, or a note when it can
// no longer be read.
std::string Picture(const std::string& AFile, const std::string& AAlt) {
  std::ifstream in(AFile, std::ios::binary);
  std::vector<char> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that opens but holds no bytes gets the same note as one that cannot be opened; the note
  // shows only the base name.
  if (!in || bytes.empty()) return "<div class=\"missing\">(" + Html(BaseName(AFile)) + " cannot be read)</div>";
  // Every picture is labelled as BMP data; the full path goes into the title tooltip.
  return "<img src=\"data:image/bmp;base64," + Base64(bytes) + "\" alt=\"" + Html(AAlt) + "\" title=\"" +
         Html(AFile) + "\">";
}

// Class names here must match those the code emits: the verdict strings "wrong" and
// "unrecognized", "missing" from Picture, and "expected" on ranking rows.
const char* const cStyle = R"(
body { font-family: "DejaVu Sans", Tahoma, sans-serif; margin: 1.5em; color: #222; background: #fafafa; }
h1 { font-size: 1.4em; margin: 0 0 0.4em; }
.summary { font-size: 1.2em; padding: 0.6em 1em; border-radius: 6px; background: #e8f4e8; margin-bottom: 0.3em; }
.summary.failed { background: #fbe3e3; color: #900; }
.facts { color: #555; margin: 0 0 1.2em; }
.pictures { display: flex; flex-wrap: wrap; gap: 12px; }
.picture { width: 250px; padding: 8px; border: 2px solid #9c9; border-radius: 6px; background: #fff; }
.picture.wrong, .picture.unrecognized { border-color: #d33; background: #fdeeee; }
.pair { display: flex; gap: 8px; }
figure { margin: 0; text-align: center; font-size: 0.75em; color: #555; }
img { width: 96px; height: 96px; image-rendering: pixelated; border: 1px solid #888; display: block; }
.missing { width: 96px; height: 96px; border: 1px dashed #aaa; font-size: 0.7em; color: #777; display: flex; align-items: center; text-align: center; }
.verdict { font-weight: bold; margin: 6px 0 2px; }
.wrong .verdict, .unrecognized .verdict { color: #c00; }
.caption { font-size: 0.85em; margin: 2px 0; word-wrap: break-word; }
.distance { font-size: 0.85em; color: #444; margin: 2px 0 4px; }
details { font-size: 0.75em; }
details table { width: 100%; border-collapse: collapse; margin-top: 4px; }
details td, details th { padding: 0 3px; text-align: right; border-bottom: 1px solid #eee; }
tr.expected td { font-weight: bold; background: #eef6ee; }
)";

// The temporary file beside the page, removed unless it became the page.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const std::string& ATarget) {
    // mkstemp replaces the six X's and creates the file exclusively. Keeping it in the target's
    // directory keeps rename on one filesystem.
    std::string pattern = ATarget + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", ATarget.c_str(), std::strerror(errno)));
    ::fchmod(fd, 0644);
    FPath = name.data();
    FFile = ::fdopen(fd, "wb");
    // The destructor does not run when a constructor throws, so the descriptor and the file are
    // released here by hand.
    if (FFile == nullptr) {
      ::close(fd);
      ::unlink(FPath.c_str());
      throw EFCreateError(Format("Cannot create file \"%s\". %s", ATarget.c_str(), std::strerror(errno)));
    }
  }
  // If Commit never ran or threw before renaming, FPath is still set and the temporary file is
  // deleted; after a successful rename FPath is empty and the page survives.
  ~TTemporaryFile() {
    if (FFile != nullptr) std::fclose(FFile);
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // Writes AText, closes the file and renames it to ATarget.
  void Commit(const std::string& AText, const std::string& ATarget) {
    const bool written = std::fwrite(AText.data(), 1, AText.size(), FFile) == AText.size();
    // Buffered data is flushed on fclose, so a failing close also counts as a failed write.
    const bool closed = std::fclose(FFile) == 0;
    // Cleared before any throw so the destructor never closes the stream a second time.
    FFile = nullptr;
    if (!written || !closed)
      throw EWriteError(Format("Cannot write file \"%s\". %s", ATarget.c_str(), std::strerror(errno)));
    // rename replaces any existing page at ATarget in one step.
    if (::rename(FPath.c_str(), ATarget.c_str()) != 0)
      throw EWriteError(Format("Cannot write file \"%s\". %s", ATarget.c_str(), std::strerror(errno)));
    FPath.clear();
  }

 private:
  std::string FPath;
  std::FILE* FFile = nullptr;
};

}  // namespace

// Each byte that starts no valid sequence becomes one U+FFFD. For example, "a\xC3(" gives 'a',
// U+FFFD, '(' because '(' is not a continuation byte.
std::string ValidUtf8(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size();) {
    const size_t length = Utf8SequenceLength(AText, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(AText.substr(i, length));
      i += length;
    }
  }
  return out;
}

// Ordered JSON keeps keys in insertion order. rejectAbove and each picture's rejected key appear
// only when the option is set, and absent values (training picture, summary, error) are written as
// null rather than left out.
std::string DemoJsonText(const TDemoRun& ARun, const TDemoOptions& AOptions) {
  TJson doc;
  doc["minInfluenceField"] = AOptions.MinField;
  doc["maxInfluenceField"] = AOptions.MaxField;
  if (AOptions.RejectAbove) doc["rejectAbove"] = *AOptions.RejectAbove;
  doc["neurons"] = ARun.Neurons;
  doc["neuronsText"] = ARun.TrainText;
  TJson pictures = TJson::array();
  for (const TRecognition& r : ARun.Pictures) {
    TJson covering = TJson::array();
    for (const TCovering& c : r.Covering)
      covering.push_back({{"neuron", c.Neuron},
                          {"category", c.Category},
                          {"distance", c.Distance},
                          {"trainingPicture", c.TrainingPicture.empty() ? TJson(nullptr) : TJson(c.TrainingPicture)}});
    TJson ranked = TJson::array();
    for (const TRankedPerson& p : r.Ranked)
      ranked.push_back({{"person", p.Person}, {"distance", p.Distance}, {"neuron", p.Neuron}, {"covers", p.Covers}});
    TJson picture = {{"file", r.File},
                     {"expected", r.Expected},
                     {"verdict", Verdict(r)},
                     {"recognizedAs", r.Recognized},
                     {"distance", r.Distance},
                     {"caption", r.Caption},
                     {"covering", std::move(covering)}};
    if (AOptions.RejectAbove) picture["rejected"] = r.Rejected;
    // Added after the optional rejected key so that "ranked" always comes last in each picture
    // object.
    picture["ranked"] = std::move(ranked);
    pictures.push_back(std::move(picture));
  }
  doc["pictures"] = std::move(pictures);
  if (ARun.Recognized)
    doc["summary"] = {{"errors", ARun.Errors},
                      {"faces", ARun.Total},
                      {"accuracy", ARun.Percentage},
                      {"text", ARun.SummaryText}};
  else
    doc["summary"] = nullptr;
  doc["error"] = ARun.Failure.empty() ? TJson(nullptr) : TJson(ARun.Failure);
  return JsonText(doc);
}

// An object whose only key is "error", serialized the same way as the full run.
std::string ErrorJsonText(const std::string& AMessage) {
  TJson doc;
  doc["error"] = AMessage;
  return JsonText(doc);
}

void WriteHtmlReport(const std::string& AFileName, const TDemoRun& ARun, const TDemoOptions& AOptions) {
  std::string page;
  // The page title uses the summary line when recognition finished, otherwise the failure message.
  const std::string title = ARun.Recognized ? ARun.SummaryText : "stopped: " + ARun.Failure;
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>facerec: " + Html(title) +
          "</title>\n<style>" + cStyle + "</style>\n</head>\n<body>\n<h1>Face recognition report</h1>\n";
  if (ARun.Recognized)
    page += "<p class=\"summary\">" + Html(ARun.SummaryText) + "</p>\n";
  else
    page += "<p class=\"summary failed\">Stopped: " + Html(ARun.Failure) + "</p>\n";
  // The whole sentence is escaped once when added below. The training text is shown only if
  // training finished, otherwise the neuron count reached so far.
  std::string facts = "Face folder " + AOptions.Faces + ", " + IntToStr(AOptions.Persons) + " persons with " +
                      IntToStr(AOptions.TrainingPictures) + " training pictures each. " +
                      (ARun.Trained ? ARun.TrainText : IntToStr(ARun.Neurons) + " neurons before the stop.") +
                      " Influence fields " + FloatToStr(AOptions.MinField) + " to " + FloatToStr(AOptions.MaxField) +
                      ".";
  if (AOptions.RejectAbove) facts += " Winners farther than " + FloatToStr(*AOptions.RejectAbove) + " are rejected.";
  page += "<p class=\"facts\">" + Html(facts) + "</p>\n<div class=\"pictures\">\n";
  for (const TRecognition& r : ARun.Pictures) {
    const std::string verdict = Verdict(r);
    // The verdict doubles as a CSS class, which colours wrong and unrecognized pictures; the id is
    // built from the expected person number.
    page += "<section class=\"picture " + verdict + "\" id=\"person-" + IntToStr(r.Expected) + "\">\n<div class=\"pair\">";
    page += "<figure>" + Picture(r.File, "test picture of person " + IntToStr(r.Expected)) + "<figcaption>" +
            Html(BaseName(r.File)) + "</figcaption></figure>";
    // The second figure is the training picture of the first covering neuron, shown only when that
    // neuron has one.
    if (!r.Covering.empty() && !r.Covering[0].TrainingPicture.empty())
      page += "<figure>" + Picture(r.Covering[0].TrainingPicture, "training picture of the winning neuron") +
              "<figcaption>" + Html(BaseName(r.Covering[0].TrainingPicture)) + (r.Rejected ? " (rejected)" : "") +
              "</figcaption></figure>";
    page += "</div>\n";
    // Any verdict other than "correct" or "wrong" is shown as unrecognized.
    const char* mark = verdict == "correct" ? "&#10004; correct" : verdict == "wrong" ? "&#10008; wrong" : "&#10008; unrecognized";
    page += "<p class=\"verdict\">" + std::string(mark) + "</p>\n";
    page += "<p class=\"caption\">" + Html(r.Caption) + "</p>\n";
    if (!r.Covering.empty())
      page += "<p class=\"distance\">Distance " + Html(FloatToStr(r.Covering[0].Distance)) + "</p>\n";
    if (!r.Ranked.empty()) {
      page += "<details><summary>Ranked persons</summary>\n<table>\n<tr><th>#</th><th>Person</th><th>Distance</th>"
              "<th>Covers</th></tr>\n";
      for (size_t i = 0; i < r.Ranked.size(); ++i) {
        const TRankedPerson& p = r.Ranked[i];
        // Ranks are numbered from 1, and the expected person's row gets the highlighting class.
        page += std::string("<tr") + (p.Person == r.Expected ? " class=\"expected\"" : "") + "><td>" +
                IntToStr(int32_t(i + 1)) + "</td><td>" + IntToStr(p.Person) + "</td><td>" +
                Html(FloatToStr(p.Distance)) + "</td><td>" + (p.Covers ? "yes" : "no") + "</td></tr>\n";
      }
      page += "</table>\n</details>\n";
    }
    page += "</section>\n";
  }
  page += "</div>\n</body>\n</html>\n";
  // The page is fully built before any file is touched. If Commit throws, the temporary file is
  // removed and any earlier file at AFileName is left as it was.
  TTemporaryFile file(AFileName);
  file.Commit(page, AFileName);
}
