/*
 * Streams a component tree to and from a tagged binary layout in which every value is a one-byte
 * type tag followed by a little-endian payload, a property is a short-string name followed by one
 * value, and each list, property list and child list ends with a Null tag. TWriter walks the
 * published properties of each object through its type information, leaves out values that equal
 * their defaults, and flattens owned sub-objects into the owner's list under dotted names. TReader
 * reads the same records back, walks a dotted name down to its sub-object, and keeps component
 * references as fixups that are resolved only after the whole tree is read, before Loaded runs.
 * Texts are UTF-8 in memory and travel as Latin-1, UTF-8 or UTF-16 forms. Both sides bound nesting
 * with the FDepth counter, and a read that fails frees every component it created.
 */
#include "component/core/CmFiler.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "component/core/CmExtended.h"

namespace {

// Deepest nesting of lists, sub-objects and owned components that is read
// or written; a corrupted stream of list tags must not exhaust the stack.
constexpr int kMaxDepth = 100;

// Four bytes that open every stream: WriteRootComponent writes them first and ReadSignature
// refuses a stream that does not start with them.
const char kSignature[4] = {'T', 'P', 'F', '0'};

// --- UTF-8 and UTF-16 -------------------------------------------------------
//
// Texts are UTF-8 in memory. Lone surrogates travel as their three-byte
// forms (ED A0..BF xx), so a text read from a WString is written back with
// the same code units. Bytes that form no sequence count as one code unit
// and are written as U+FFFD in the rare case that a WString is chosen.

struct TDecoded {
  // The decoded scalar, or U+FFFD for a byte that starts no valid sequence; three-byte forms of
  // D800..DFFF are kept as surrogate values.
  uint32_t CodePoint;
  // Always at least 1, so a caller's loop moves forward even on bad bytes.
  size_t Length;  // bytes taken
};

// Requires i < s.size(). Overlong forms are refused by the lower bounds (lead bytes from C2,
// three-byte values from 0x800, four-byte values from 0x10000 up to 0x10FFFF). Example: C3 A9
// gives (0x03 << 6) | 0x29 = 0xE9 with Length 2.
TDecoded DecodeUtf8(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = b(i);
  const size_t left = s.size() - i;
  // Checks both that k is still inside the text and that the byte has the 10xxxxxx form of a
  // continuation byte.
  const auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) return {c, 1};
  if (c >= 0xC2 && c <= 0xDF && left >= 2 && cont(i + 1)) return {uint32_t(c & 0x1F) << 6 | (b(i + 1) & 0x3F), 2};
  if (c >= 0xE0 && c <= 0xEF && left >= 3 && cont(i + 1) && cont(i + 2)) {
    const uint32_t cp = uint32_t(c & 0x0F) << 12 | uint32_t(b(i + 1) & 0x3F) << 6 | (b(i + 2) & 0x3F);
    // A three-byte form below 0x800 is overlong and falls through to the U+FFFD result with length
    // 1; surrogate values ED A0..BF xx pass this test on purpose.
    if (cp >= 0x800) return {cp, 3};
  }
  if (c >= 0xF0 && c <= 0xF4 && left >= 4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    const uint32_t cp = uint32_t(c & 0x07) << 18 | uint32_t(b(i + 1) & 0x3F) << 12 | uint32_t(b(i + 2) & 0x3F) << 6 |
                        (b(i + 3) & 0x3F);
    if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
  }
  // Any other lead byte, a truncated sequence or a bad continuation consumes exactly one byte, so
  // the bytes after it are decoded again from the next position.
  return {0xFFFD, 1};
}

// AHasLoneSurrogate is set when the text carries a surrogate of its own,
// which only a WString can hold.
std::u16string Utf8ToUtf16(const std::string& s, bool* AHasLoneSurrogate = nullptr) {
  // At most one code unit per input byte (a four-byte sequence yields two units), so the text size
  // is an upper bound for the reservation.
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const TDecoded d = DecodeUtf8(s, i);
    i += d.Length;
    // The flag is only ever set, never cleared; the caller starts it at false.
    if (d.CodePoint >= 0xD800 && d.CodePoint <= 0xDFFF && AHasLoneSurrogate != nullptr) *AHasLoneSurrogate = true;
    // A supplementary code point is split into a surrogate pair. Example: U+1F600 gives v =
    // 0xF600, high unit D800 + 0x3D = D83D, low unit DC00 + 0x200 = DE00.
    if (d.CodePoint >= 0x10000) {
      const uint32_t v = d.CodePoint - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      // Bytes that decoded to U+FFFD become the unit FFFD here, so their original bytes do not
      // survive the UTF-16 form.
      out.push_back(static_cast<char16_t>(d.CodePoint));
    }
  }
  return out;
}

// Encodes without checking the value, so a surrogate value gets its three-byte form, which
// DecodeUtf8 reads back as the same value.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf16ToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const uint32_t u = s[i];
    // Only a high unit directly followed by a low unit is joined. Example: D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, u);  // a lone surrogate keeps its three-byte form
    }
  }
  return out;
}

std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) AppendUtf8(out, static_cast<uint8_t>(c));
  return out;
}

}  // namespace

// ===========================================================================
// Writer

void TWriter::WriteSignature() { WriteBytes(kSignature, 4); }

void TWriter::WriteValue(TValueType AValue) {
  const uint8_t tag = static_cast<uint8_t>(AValue);
  WriteBytes(&tag, 1);
}

// Least significant byte first, matching ReadUInt32.
void TWriter::WriteUInt32(uint32_t AValue) {
  const uint8_t b[4] = {uint8_t(AValue), uint8_t(AValue >> 8), uint8_t(AValue >> 16), uint8_t(AValue >> 24)};
  WriteBytes(b, 4);
}

// Uses the shortest of the three forms the value fits. Examples: -1 becomes vaInt8 FF; 300 becomes
// vaInt16 2C 01; 100000 becomes vaInt32 with four bytes.
void TWriter::WriteInteger(int32_t AValue) {
  if (AValue >= -128 && AValue <= 127) {
    const uint8_t b[2] = {uint8_t(TValueType::vaInt8), uint8_t(AValue)};
    WriteBytes(b, 2);
  } else if (AValue >= -32768 && AValue <= 32767) {
    const auto v = static_cast<uint16_t>(AValue);
    const uint8_t b[3] = {uint8_t(TValueType::vaInt16), uint8_t(v), uint8_t(v >> 8)};
    WriteBytes(b, 3);
  } else {
    WriteValue(TValueType::vaInt32);
    WriteUInt32(static_cast<uint32_t>(AValue));
  }
}

// Values inside the 32-bit range go to the overload above, so vaInt64 only ever carries values
// that need more than 32 bits, which is what lets ReadInteger refuse that tag.
void TWriter::WriteInteger(int64_t AValue) {
  if (AValue >= std::numeric_limits<int32_t>::min() && AValue <= std::numeric_limits<int32_t>::max()) {
    WriteInteger(static_cast<int32_t>(AValue));
    return;
  }
  const auto v = static_cast<uint64_t>(AValue);
  uint8_t b[9] = {uint8_t(TValueType::vaInt64)};
  for (int i = 0; i < 8; ++i) b[1 + i] = uint8_t(v >> (8 * i));
  WriteBytes(b, 9);
}

// Eleven bytes: the tag and the ten-byte extended form, which holds every double exactly.
void TWriter::WriteFloat(double AValue) {
  uint8_t b[11] = {uint8_t(TValueType::vaExtended)};
  const TExtended80 e = DoubleToExtended(AValue);
  std::memcpy(b + 1, e.data(), 10);
  WriteBytes(b, 11);
}

// The float's raw bit pattern goes out unchanged as four little-endian bytes.
void TWriter::WriteSingle(float AValue) {
  const auto v = std::bit_cast<uint32_t>(AValue);
  WriteValue(TValueType::vaSingle);
  WriteUInt32(v);
}

namespace {
void Put64(uint8_t* AOut, uint64_t AValue) {
  for (int i = 0; i < 8; ++i) AOut[i] = uint8_t(AValue >> (8 * i));
}
}  // namespace

// The raw bits of the double, so NaN payloads and the sign of zero travel unchanged.
void TWriter::WriteDouble(double AValue) {
  uint8_t b[9] = {uint8_t(TValueType::vaDouble)};
  Put64(b + 1, std::bit_cast<uint64_t>(AValue));
  WriteBytes(b, 9);
}

// The value is stored as a signed 64-bit count of 1/10000 units, rounded in the current rounding
// mode. Example: 2.5 becomes the count 25000.
void TWriter::WriteCurrency(double AValue) {
  const double scaled = std::nearbyint(AValue * 10000.0);
  // A NaN fails both comparisons and throws as well; the upper bound is exclusive because 2^63
  // itself has no int64 form.
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
    throw EWriteError(Format("Stream write error: the currency value %g does not fit its 64-bit form", AValue));
  uint8_t b[9] = {uint8_t(TValueType::vaCurrency)};
  Put64(b + 1, static_cast<uint64_t>(static_cast<int64_t>(scaled)));
  WriteBytes(b, 9);
}

// Same payload as WriteDouble under its own tag; ReadAnyReal accepts both.
void TWriter::WriteDate(double AValue) {
  uint8_t b[9] = {uint8_t(TValueType::vaDate)};
  Put64(b + 1, std::bit_cast<uint64_t>(AValue));
  WriteBytes(b, 9);
}

// A Boolean is a payloadless tag.
void TWriter::WriteBoolean(bool AValue) { WriteValue(AValue ? TValueType::vaTrue : TValueType::vaFalse); }

// Untagged short string: one length byte, then the bytes. A text longer than 255 bytes is cut to
// its first 255; an empty text is the single byte 0, which also ends a set.
void TWriter::WriteStr(const std::string& AValue) {
  const size_t n = AValue.size() < 255 ? AValue.size() : 255;
  const auto len = static_cast<uint8_t>(n);
  WriteBytes(&len, 1);
  WriteBytes(AValue.data(), n);
}

// The four reserved words are matched without regard to case and become payloadless tags;
// ReadIdent returns them in its own fixed spelling, so their stored case is not kept.
void TWriter::WriteIdent(const std::string& AIdent) {
  if (SameText(AIdent, "False"))
    WriteValue(TValueType::vaFalse);
  else if (SameText(AIdent, "True"))
    WriteValue(TValueType::vaTrue);
  else if (SameText(AIdent, "Null"))
    WriteValue(TValueType::vaNull);
  else if (SameText(AIdent, "nil"))
    WriteValue(TValueType::vaNil);
  else {
    WriteValue(TValueType::vaIdent);
    WriteStr(AIdent);
  }
}

// Picks the UTF-8 forms when the UTF-8 bytes are fewer than the UTF-16 bytes. Example: "café" is 5
// bytes against 4 units, and 5 < 8 picks vaUTF8String; "é" alone is 2 bytes against 1 unit, 2 < 2
// fails, so it goes out as vaWString. An empty text also fails the test and becomes a vaWString
// with count 0.
void TWriter::WriteString(const std::string& AValue) {
  bool loneSurrogate = false;
  const std::u16string units = Utf8ToUtf16(AValue, &loneSurrogate);
  if (AValue.size() < 2 * units.size() && !loneSurrogate) {
    bool wide = false;
    // Any byte above 127 selects vaUTF8String, whose raw bytes keep even invalid sequences; pure
    // ASCII uses vaString up to 255 bytes and vaLString above that.
    for (char c : AValue) wide = wide || static_cast<uint8_t>(c) > 127;
    if (wide) {
      WriteValue(TValueType::vaUTF8String);
      WriteUInt32(static_cast<uint32_t>(AValue.size()));
    } else if (AValue.size() <= 255) {
      WriteValue(TValueType::vaString);
      const auto len = static_cast<uint8_t>(AValue.size());
      WriteBytes(&len, 1);
    } else {
      WriteValue(TValueType::vaLString);
      WriteUInt32(static_cast<uint32_t>(AValue.size()));
    }
    WriteBytes(AValue.data(), AValue.size());
    return;
  }
  WriteValue(TValueType::vaWString);
  // The count is in code units, not bytes; each unit follows as two little-endian bytes.
  WriteUInt32(static_cast<uint32_t>(units.size()));
  std::vector<uint8_t> bytes(units.size() * 2);
  for (size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = uint8_t(units[i]);
    bytes[2 * i + 1] = uint8_t(units[i] >> 8);
  }
  WriteBytes(bytes.data(), bytes.size());
}

// Tag, 32-bit byte count, then the raw bytes; ReadBinary expects this exact layout.
void TWriter::WriteBinary(const void* AData, uint32_t ASize) {
  WriteValue(TValueType::vaBinary);
  WriteUInt32(ASize);
  WriteBytes(AData, ASize);
}

// Members as short strings, closed by an empty one.
void TWriter::WriteSet(const std::vector<std::string>& AMembers) {
  WriteValue(TValueType::vaSet);
  for (const std::string& m : AMembers) WriteStr(m);
  WriteStr("");
}

// Each item becomes its own list of properties. FPropPath is emptied meanwhile so that the item's
// property names carry no prefix from an enclosing sub-object, and it is restored afterwards. A
// null collection writes just the tag and the closing Null.
void TWriter::WriteCollection(TCollection* AValue) {
  WriteValue(TValueType::vaCollection);
  if (AValue != nullptr) {
    const std::string path = FPropPath;
    FPropPath.clear();
    for (int32_t i = 0; i < AValue->Count(); ++i) {
      WriteListBegin();
      WriteProperties(AValue->Items(i));
      WriteListEnd();
    }
    FPropPath = path;
  }
  WriteListEnd();
}

// Inside a sub-object the name carries the dotted path. Example: FPropPath "Inner." and name
// "Size" give "Inner.Size", which ReadProperty walks back down.
void TWriter::WritePropName(const std::string& AName) { WriteStr(FPropPath + AName); }

// Writes nothing for a value the reader would already find in a freshly made object (a declared
// default, a zero real, an empty text, a nil object, an empty collection), so every property that
// is absent from the stream keeps its constructed value on reading.
void TWriter::WriteProperty(TPersistent* AInstance, const TPropInfo& AProp) {
  if (!AProp.IsStored(AInstance)) return;
  const TTypeInfo& type = *AProp.Type;
  switch (type.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet: {
      const int64_t v = AProp.GetOrd(AInstance);
      // The comparison uses the ordinal as read, before any enumeration or set handling.
      if (AProp.HasDefault && v == AProp.Default) return;
      if (type.Kind == TTypeKind::tkEnumeration) {
        // An ordinal without a name could not be mapped back by IndexOfName on reading, so it
        // stops the write.
        if (v < 0 || v >= static_cast<int64_t>(type.Names.size()))
          throw EWriteError(Format("Stream write error: %s holds %lld, which %s has no name for", AProp.Name.c_str(),
                                   static_cast<long long>(v), type.Name.c_str()));
        WritePropName(AProp.Name);
        // The Boolean type is recognised by the identity of its type information and goes out as
        // vaTrue or vaFalse.
        if (&type == &TypeInfoBoolean())
          WriteBoolean(v != 0);
        else
          WriteIdent(type.Names[static_cast<size_t>(v)]);
      } else if (type.Kind == TTypeKind::tkSet) {
        std::vector<std::string> members;
        // Bit i of the ordinal selects Names[i], for at most 32 names. Example: v = 5 gives the
        // members Names[0] and Names[2].
        for (size_t i = 0; i < type.Names.size() && i < 32; ++i)
          if ((static_cast<uint64_t>(v) >> i) & 1) members.push_back(type.Names[i]);
        WritePropName(AProp.Name);
        WriteSet(members);
      } else if (type.Kind == TTypeKind::tkInt64) {
        WritePropName(AProp.Name);
        WriteInteger(v);
      } else {
        // Example: 0xFFFFFFFF becomes int32 -1 and goes out as vaInt8 FF; ReadPropValue rebuilds
        // 4294967295 for an otULong property.
        WritePropName(AProp.Name);
        // Unsigned 32-bit values travel with their bit pattern, as integers.
        WriteInteger(static_cast<int32_t>(static_cast<uint32_t>(v)));
      }
      return;
    }
    case TTypeKind::tkFloat: {
      const double v = AProp.GetFloat(AInstance);
      // -0 compares equal to 0 and is left out as well; a NaN compares unequal and is written.
      if (v == 0) return;  // zero reals are left out (see the "_Floats" list)
      WritePropName(AProp.Name);
      // The choice of form here must stay in step with the tkFloat branch of ReadPropValue, which
      // reads each float type with the matching reader.
      if (type.FloatType == TFloatType::ftSingle)
        WriteSingle(static_cast<float>(v));
      else if (type.FloatType == TFloatType::ftCurr)
        WriteCurrency(v);
      else if (SameText(type.Name, "TDateTime") || SameText(type.Name, "TDate") || SameText(type.Name, "TTime"))
        WriteDate(v);
      else
        WriteFloat(v);
      return;
    }
    case TTypeKind::tkString: {
      const std::string v = AProp.GetStr(AInstance);
      if (v.empty()) return;
      WritePropName(AProp.Name);
      WriteString(v);
      return;
    }
    case TTypeKind::tkClass: {
      TPersistent* obj = AProp.GetObj(AInstance);
      if (obj == nullptr) return;
      // A component is stored by name only. One owned by a component other than the root (and not
      // ownerless) is written as "OwnerName.Name", which FindByPath resolves; an unnamed component
      // cannot be referred to and is left out.
      if (auto* c = dynamic_cast<TComponent*>(obj)) {
        if (c->GetName().empty()) return;
        std::string ref = c->GetName();
        if (c != FRoot && c->Owner() != nullptr && c->Owner() != FRoot) ref = c->Owner()->GetName() + "." + ref;
        WritePropName(AProp.Name);
        WriteIdent(ref);
      } else if (auto* coll = dynamic_cast<TCollection*>(obj)) {
        if (coll->Count() == 0) return;  // an empty collection is its default
        WritePropName(AProp.Name);
        WriteCollection(coll);
      } else {
        // An owned sub-object that is neither a component nor a collection has no list of its own:
        // its properties go into the owner's list with the "Prop." prefix. FDepth bounds that
        // recursion, and FPropPath and FDepth are restored on both the normal and the exception
        // path.
        if (++FDepth > kMaxDepth) {
          --FDepth;
          throw EWriteError(Format("Stream write error: %s%s nests sub-objects deeper than %d levels",
                                   FPropPath.c_str(), AProp.Name.c_str(), kMaxDepth));
        }
        const std::string path = FPropPath;
        FPropPath += AProp.Name + ".";
        try {
          WriteProperties(obj);
        } catch (...) {
          FPropPath = path;
          --FDepth;
          throw;
        }
        FPropPath = path;
        --FDepth;
      }
      return;
    }
    case TTypeKind::tkMethod: {
      const TMethodBinding b = AProp.GetEventBinding(AInstance);
      if (b.Name.empty()) return;  // unset, or a handler assigned in code
      WritePropName(AProp.Name);
      WriteIdent(b.Name);
      return;
    }
  }
}

// Order: published properties, then the design position, then the properties the class defines
// through CallDefineProperties, which calls back DefineProperty and DefineBinaryProperty.
void TWriter::WriteProperties(TPersistent* AInstance) {
  for (const TPropInfo* p : AInstance->ClassType().Properties()) WriteProperty(AInstance, *p);
  // The design position of a component, stored only when it has one.
  if (auto* c = dynamic_cast<TComponent*>(AInstance); c != nullptr && FPropPath.empty() &&
                                                       (c->GetDesignLeft() != 0 || c->GetDesignTop() != 0)) {
    // Left and Top are written only when the class has no published property of that name, so the
    // name is never stored twice; ReadProperty treats them the same way when it finds no property.
    if (c->ClassType().FindProperty("Left") == nullptr) {
      WritePropName("Left");
      WriteInteger(c->GetDesignLeft());
    }
    if (c->ClassType().FindProperty("Top") == nullptr) {
      WritePropName("Top");
      WriteInteger(c->GetDesignTop());
    }
  }
  CallDefineProperties(AInstance, this);
}

// Record layout: class name, name, properties, Null, each owned component in order, Null;
// ReadComponentData reads it back in that order. The writing flag and FDepth are undone on both
// the normal and the exception path.
void TWriter::WriteComponent(TComponent* AComponent) {
  if (++FDepth > kMaxDepth) {
    --FDepth;
    throw EWriteError(Format("Stream write error: components nested deeper than %d levels", kMaxDepth));
  }
  AComponent->SetWriting(true);
  try {
    WriteStr(AComponent->ClassName());
    WriteStr(AComponent->GetName());
    WriteProperties(AComponent);
    WriteListEnd();
    for (int32_t i = 0; i < AComponent->ComponentCount(); ++i) WriteComponent(AComponent->Components(i));
    WriteListEnd();
  } catch (...) {
    AComponent->SetWriting(false);
    --FDepth;
    throw;
  }
  AComponent->SetWriting(false);
  --FDepth;
}

// FRoot must be set before writing, since component references are made relative to it.
void TWriter::WriteRootComponent(TComponent* ARoot) {
  FRoot = ARoot;
  WriteSignature();
  WriteComponent(ARoot);
}

// The writer ignores the read procedure; the write procedure puts its value right after the name.
void TWriter::DefineProperty(const std::string& AName, TReaderProc /*AReadData*/, TWriterProc AWriteData,
                             bool AHasData) {
  if (!AHasData || !AWriteData) return;
  WritePropName(AName);
  AWriteData(*this);
}

// The data is gathered in memory first so its size is known for the 32-bit count; an oversized
// block throws before the name is written, so no name without a value reaches the stream.
void TWriter::DefineBinaryProperty(const std::string& AName, TStreamProc /*AReadData*/, TStreamProc AWriteData,
                                   bool AHasData) {
  if (!AHasData || !AWriteData) return;
  TMemoryStream block;
  AWriteData(block);
  if (block.Data().size() > std::numeric_limits<uint32_t>::max())
    throw EWriteError(Format("Stream write error: %s%s holds more than 4 GiB", FPropPath.c_str(), AName.c_str()));
  WritePropName(AName);
  WriteBinary(block.Data().data(), static_cast<uint32_t>(block.Data().size()));
}

// ===========================================================================
// Reader

void TReader::PropValueError(int64_t AOffset, const std::string& AWhat) {
  // Always throws an EReadError, naming the property being read when there is one and the offset
  // where the bad value starts.
  std::string where = Format("at offset %lld of %s", static_cast<long long>(AOffset), FStream.Describe().c_str());
  if (!FCurrentProp.empty()) where = FCurrentProp + " " + where;
  throw EReadError("Invalid property value (" + (AWhat.empty() ? "" : AWhat + ", ") + where + ")");
}

// Like PropValueError but without a property name, for faults in the record structure itself.
void TReader::StreamFormatError(int64_t AOffset, const std::string& AWhat) {
  throw EReadError("Invalid stream format (" + (AWhat.empty() ? "" : AWhat + ", ") +
                   Format("at offset %lld of %s)", static_cast<long long>(AOffset), FStream.Describe().c_str()));
}

// A negative AGot (a failed read) counts as 0 bytes. The start offset is the current position
// minus the bytes got: having reached 110 after 6 of 10 bytes gives offset 104.
void TReader::ShortRead(int64_t AGot, size_t AWanted) {
  const int64_t got = AGot < 0 ? 0 : AGot;
  const int64_t start = FStream.GetPosition() - got;
  throw EReadError(Format("Stream read error: %s holds %lld of the %llu bytes wanted at offset %lld",
                          FStream.Describe().c_str(), static_cast<long long>(got),
                          static_cast<unsigned long long>(AWanted), static_cast<long long>(start)));
}

// Called before allocating for a count taken from the stream, so a corrupted 32-bit length cannot
// demand a buffer larger than the bytes that remain; left is negative when the position lies past
// the end.
void TReader::Need(uint64_t ACount) {
  const int64_t pos = FStream.GetPosition();
  const int64_t left = FStream.GetSize() - pos;
  if (left < 0 || ACount > static_cast<uint64_t>(left))
    throw EReadError(Format("Stream read error: %s holds %lld of the %llu bytes wanted at offset %lld",
                            FStream.Describe().c_str(), static_cast<long long>(left < 0 ? 0 : left),
                            static_cast<unsigned long long>(ACount), static_cast<long long>(pos)));
}

// The error names the offset where the signature was expected, even after a partial read.
void TReader::ReadSignature() {
  const int64_t pos = FStream.GetPosition();
  char sig[4] = {};
  const int64_t got = FStream.Read(sig, 4);
  if (got != 4 || std::memcmp(sig, kSignature, 4) != 0) StreamFormatError(pos, "no \"TPF0\" signature");
}

// The byte is cast as it is; no check is made that it names a known TValueType.
TValueType TReader::ReadValue() {
  uint8_t tag = 0;
  ReadBytes(&tag, 1);
  return static_cast<TValueType>(tag);
}

// Peeks by reading one tag and seeking back, so the stream must allow seeking.
TValueType TReader::NextValue() {
  const TValueType t = ReadValue();
  FStream.Seek(-1, TSeekOrigin::soCurrent);
  return t;
}

// Null ends every property list, child list, list and collection.
bool TReader::EndOfList() { return NextValue() == TValueType::vaNull; }

// On a mismatch the unexpected value is skipped where possible, and the error always reports the
// offset where the tag started.
void TReader::CheckValue(TValueType AValue) {
  const int64_t pos = FStream.GetPosition();
  const TValueType t = ReadValue();
  if (t == AValue) return;
  try {
    SkipTagged(t, pos);
  } catch (const EReadError&) {
    // The value cannot even be skipped; the unexpected tag is what to report.
  }
  PropValueError(pos, Format("tag %u where %u was expected", unsigned(t), unsigned(AValue)));
}

uint32_t TReader::ReadUInt32() {
  uint8_t b[4];
  ReadBytes(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Reads only the payload of an integer tag and sign-extends it; returns false without reading more
// for any other tag. Example: vaInt16 bytes 2C 01 give 300, bytes FF FF give -1.
bool TReader::ReadInt64Payload(TValueType ATag, int64_t& AValue) {
  switch (ATag) {
    case TValueType::vaInt8: {
      uint8_t b;
      ReadBytes(&b, 1);
      AValue = static_cast<int8_t>(b);
      return true;
    }
    case TValueType::vaInt16: {
      uint8_t b[2];
      ReadBytes(b, 2);
      AValue = static_cast<int16_t>(uint16_t(b[0] | b[1] << 8));
      return true;
    }
    case TValueType::vaInt32:
      AValue = static_cast<int32_t>(ReadUInt32());
      return true;
    case TValueType::vaInt64: {
      uint8_t b[8];
      ReadBytes(b, 8);
      uint64_t v = 0;
      for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
      AValue = static_cast<int64_t>(v);
      return true;
    }
    default: return false;
  }
}

// vaInt64 is refused even for values that would fit, since WriteInteger uses that tag only for
// values outside the 32-bit range.
int32_t TReader::ReadInteger() {
  const int64_t pos = FStream.GetPosition();
  const TValueType t = ReadValue();
  int64_t v = 0;
  if (t == TValueType::vaInt64 || !ReadInt64Payload(t, v)) PropValueError(pos, Format("tag %u is no integer", unsigned(t)));
  return static_cast<int32_t>(v);
}

int64_t TReader::ReadInt64() {
  const int64_t pos = FStream.GetPosition();
  const TValueType t = ReadValue();
  int64_t v = 0;
  if (!ReadInt64Payload(t, v)) PropValueError(pos, Format("tag %u is no integer", unsigned(t)));
  return v;
}

// Accepts an extended, a double or any integer tag; vaSingle and vaDate are refused here. An
// extended beyond the double range becomes an infinity without an error, unlike in ReadAnyReal.
double TReader::ReadFloat() {
  const int64_t pos = FStream.GetPosition();
  const TValueType t = ReadValue();
  if (t == TValueType::vaExtended) {
    TExtended80 e;
    ReadBytes(e.data(), 10);
    return ExtendedToDouble(e);
  }
  if (t == TValueType::vaDouble) {
    uint8_t b[8];
    ReadBytes(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return std::bit_cast<double>(v);
  }
  int64_t v = 0;
  if (!ReadInt64Payload(t, v)) PropValueError(pos, Format("tag %u is no real", unsigned(t)));
  return static_cast<double>(v);
}

// Accepts every numeric tag; AWhat names the target type in messages.
double TReader::ReadAnyReal(const char* AWhat) {
  const int64_t pos = FStream.GetPosition();
  const TValueType t = ReadValue();
  switch (t) {
    case TValueType::vaExtended: {
      TExtended80 e;
      ReadBytes(e.data(), 10);
      const double v = ExtendedToDouble(e);
      // Only an infinity or a NaN has the exponent of all ones; a number
      // beyond the double range does not fit any property read here.
      const bool special = (e[9] & 0x7F) == 0x7F && e[8] == 0xFF;
      // The test looks at the 15 exponent bits alone (e[9] without its sign bit, and e[8]), so it
      // holds for both signs.
      if (std::isinf(v) && !special) PropValueError(pos, Format("the extended real is beyond the range of %s", AWhat));
      return v;
    }
    case TValueType::vaDouble:
    case TValueType::vaDate: {
      uint8_t b[8];
      ReadBytes(b, 8);
      uint64_t u = 0;
      for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
      return std::bit_cast<double>(u);
    }
    // A single widens to a double exactly.
    case TValueType::vaSingle: return static_cast<double>(std::bit_cast<float>(ReadUInt32()));
    default: break;
  }
  int64_t v = 0;
  if (!ReadInt64Payload(t, v)) PropValueError(pos, Format("tag %u is no %s", unsigned(t), AWhat));
  return static_cast<double>(v);
}

// Infinities and NaNs pass the range test unchanged.
float TReader::ReadSingle() {
  const int64_t pos = FStream.GetPosition();
  const double v = ReadAnyReal("single");
  // Rounded to the nearest single; a finite value beyond the single range
  // has none.
  if (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
    PropValueError(pos, Format("%g is beyond the range of a single", v));
  return static_cast<float>(v);
}

double TReader::ReadDouble() { return ReadFloat(); }

// A vaCurrency payload is the signed count of 1/10000 units, so 25000 reads back as 2.5. The tag
// is only peeked so that any other tag is still there for ReadAnyReal.
double TReader::ReadCurrency() {
  const int64_t pos = FStream.GetPosition();
  if (NextValue() == TValueType::vaCurrency) {
    ReadValue();
    uint8_t b[8];
    ReadBytes(b, 8);
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
    return static_cast<double>(static_cast<int64_t>(u)) / 10000.0;
  }
  // Any other number is rounded to the currency's 1/10000 (halves to even)
  // and must fit its 64-bit count of those.
  const double v = ReadAnyReal("currency");
  // Example: 1.23456 gives about 12345.6, which rounds to 12346 and reads back as 1.2346.
  const double scaled = std::nearbyint(v * 10000.0);
  constexpr double cLimit = 9223372036854775808.0;  // 2^63
  if (!(scaled >= -cLimit && scaled < cLimit)) PropValueError(pos, Format("%g does not fit a currency", v));
  return static_cast<double>(static_cast<int64_t>(scaled)) / 10000.0;
}

double TReader::ReadDate() { return ReadAnyReal("date"); }

// Only the two Boolean tags are accepted; integers are not.
bool TReader::ReadBoolean() {
  const int64_t pos = FStream.GetPosition();
  const TValueType t = ReadValue();
  if (t == TValueType::vaTrue) return true;
  if (t == TValueType::vaFalse) return false;
  PropValueError(pos, Format("tag %u is no Boolean", unsigned(t)));
}

// Untagged short string; its length is at most 255, so no Need check is made before allocating.
std::string TReader::ReadStr() {
  uint8_t n = 0;
  ReadBytes(&n, 1);
  std::string s(n, '\0');
  if (n > 0) ReadBytes(s.data(), n);
  return s;
}

// The payloadless tags come back in fixed spellings whatever case was written.
std::string TReader::ReadIdent() {
  const int64_t pos = FStream.GetPosition();
  switch (ReadValue()) {
    case TValueType::vaIdent: return ReadStr();
    case TValueType::vaFalse: return "False";
    case TValueType::vaTrue: return "True";
    case TValueType::vaNil: return "nil";
    case TValueType::vaNull: return "Null";
    default: PropValueError(pos, "no identifier");
  }
}

std::string TReader::ReadLongText(TValueType ATag) {
  // The caller has already read the tag. vaString and vaLString bytes are taken as Latin-1 and
  // turned into UTF-8.
  if (ATag == TValueType::vaString) return Latin1ToUtf8(ReadStr());
  const uint32_t n = ReadUInt32();
  if (ATag == TValueType::vaWString) {
    // The product is formed in 64 bits, so a count near 2^32 cannot wrap before it is checked
    // against the bytes left.
    Need(uint64_t(n) * 2);
    std::vector<uint8_t> bytes(size_t(n) * 2);
    ReadBytes(bytes.data(), bytes.size());
    std::u16string units(n, u'\0');
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return Utf16ToUtf8(units);
  }
  Need(n);
  std::string s(n, '\0');
  if (n > 0) ReadBytes(s.data(), n);
  // vaUTF8String bytes are returned as stored, without decoding.
  return ATag == TValueType::vaLString ? Latin1ToUtf8(s) : s;
}

std::string TReader::ReadString() {
  const int64_t pos = FStream.GetPosition();
  const TValueType t = ReadValue();
  switch (t) {
    case TValueType::vaWString:
    case TValueType::vaUTF8String:
    case TValueType::vaString:
    case TValueType::vaLString: return ReadLongText(t);
    default: PropValueError(pos, Format("tag %u is no text", unsigned(t)));
  }
}

// Tag, 32-bit byte count, bytes, as WriteBinary writes them.
std::vector<uint8_t> TReader::ReadBinary() {
  CheckValue(TValueType::vaBinary);
  const uint32_t n = ReadUInt32();
  Need(n);
  std::vector<uint8_t> data(n);
  if (n > 0) ReadBytes(data.data(), n);
  return data;
}

std::vector<std::string> TReader::ReadSet() {
  CheckValue(TValueType::vaSet);
  std::vector<std::string> members;
  for (;;) {
    std::string m = ReadStr();
    // The first empty string ends the set.
    if (m.empty()) return members;
    members.push_back(std::move(m));
  }
}

void TReader::EnterNested(int64_t AOffset) {
  // Every caller pairs this with a TLeave guard whose destructor decrements FDepth, so an
  // exception thrown deeper down still restores the count.
  if (FDepth >= kMaxDepth) PropValueError(AOffset, Format("values nested deeper than %d levels", kMaxDepth));
  ++FDepth;
}

// The caller has already read the list tag; the loop reads name and value pairs, and the final
// ReadValue takes the closing Null.
void TReader::SkipProperties() {
  // Pairs of name and value up to the Null that ends them.
  while (!EndOfList()) {
    ReadStr();
    SkipValue();
  }
  ReadValue();
}

// Moves past one value whose tag the caller has already read; AOffset is that tag's position, used
// in messages. Counted payloads are checked with Need before seeking, fixed payloads are checked
// after the switch, and lists and collections recurse through SkipValue under the depth bound.
void TReader::SkipTagged(TValueType ATag, int64_t AOffset) {
  switch (ATag) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil: return;
    case TValueType::vaList: {
      EnterNested(AOffset);
      struct TLeave {
        int& Depth;
        ~TLeave() { --Depth; }
      } leave{FDepth};
      while (!EndOfList()) SkipValue();
      ReadValue();
      return;
    }
    case TValueType::vaInt8: FStream.Seek(1, TSeekOrigin::soCurrent); break;
    case TValueType::vaInt16: FStream.Seek(2, TSeekOrigin::soCurrent); break;
    case TValueType::vaInt32:
    case TValueType::vaSingle: FStream.Seek(4, TSeekOrigin::soCurrent); break;
    case TValueType::vaInt64:
    case TValueType::vaCurrency:
    case TValueType::vaDate:
    case TValueType::vaDouble: FStream.Seek(8, TSeekOrigin::soCurrent); break;
    case TValueType::vaExtended: FStream.Seek(10, TSeekOrigin::soCurrent); break;
    case TValueType::vaString:
    case TValueType::vaIdent: {
      uint8_t n = 0;
      ReadBytes(&n, 1);
      Need(n);
      FStream.Seek(n, TSeekOrigin::soCurrent);
      return;
    }
    case TValueType::vaBinary:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaWString: {
      // A vaWString count is in code units, so its byte length is twice the count.
      const uint64_t n = uint64_t(ReadUInt32()) * (ATag == TValueType::vaWString ? 2 : 1);
      Need(n);
      FStream.Seek(static_cast<int64_t>(n), TSeekOrigin::soCurrent);
      return;
    }
    // A set is short strings up to an empty one; each ReadStr reads its bytes.
    case TValueType::vaSet:
      while (!ReadStr().empty()) {
      }
      return;
    case TValueType::vaCollection: {
      EnterNested(AOffset);
      struct TLeave {
        int& Depth;
        ~TLeave() { --Depth; }
      } leave{FDepth};
      while (!EndOfList()) {
        int64_t order = 0;
        const int64_t itemPos = FStream.GetPosition();
        const TValueType t = ReadValue();
        // An integer before an item is its stored position and is skipped; the loop then expects
        // the item's list.
        if (ReadInt64Payload(t, order)) continue;  // an item's stored position
        if (t != TValueType::vaList) PropValueError(itemPos, Format("tag %u where a collection item was expected", unsigned(t)));
        SkipProperties();
      }
      ReadValue();
      return;
    }
    // PropValueError always throws, so an unknown tag never reaches the end check below.
    default: PropValueError(AOffset, Format("unknown tag %u", unsigned(ATag)));
  }
  // Fixed-size payloads were skipped by seeking; make sure they were there.
  if (FStream.GetPosition() > FStream.GetSize()) {
    // The position is moved back to the end of the stream before the error is thrown.
    FStream.Seek(0, TSeekOrigin::soEnd);
    throw EReadError(Format("Stream read error: %s ends inside the value at offset %lld", FStream.Describe().c_str(),
                            static_cast<long long>(AOffset)));
  }
}

void TReader::SkipValue() {
  const int64_t pos = FStream.GetPosition();
  SkipTagged(ReadValue(), pos);
}

// ---------------------------------------------------------------------------
// Properties

void TReader::DefineProperty(const std::string& AName, TReaderProc AReadData, TWriterProc /*AWriteData*/,
                             bool /*AHasData*/) {
  // FPropName holds the name that ReadProperty found no published property for. Only the first
  // definition whose name matches (without regard to case) reads the value, and clearing FPropName
  // tells ReadProperty that the name was claimed.
  if (FPropName.empty() || !AReadData || !SameText(AName, FPropName)) return;
  FPropName.clear();
  AReadData(*this);
}

void TReader::DefineBinaryProperty(const std::string& AName, TStreamProc AReadData, TStreamProc /*AWriteData*/,
                                   bool /*AHasData*/) {
  // The value must carry the vaBinary tag; its bytes reach the callback as a memory stream of
  // their own.
  if (FPropName.empty() || !AReadData || !SameText(AName, FPropName)) return;
  FPropName.clear();
  TMemoryStream block(ReadBinary());
  AReadData(block);
}

// FCurrentProp names the property in error messages and is set back to the outer name once the
// value is read.
void TReader::ReadProperty(TPersistent* AInstance) {
  const int64_t pos = FStream.GetPosition();
  const std::string name = ReadStr();
  const std::string outer = FCurrentProp;
  FCurrentProp = name;
  // Walk the dotted path down to the object that has the last part.
  TPersistent* target = AInstance;
  size_t start = 0;
  // Each dotted part must name a non-nil, non-component object property. Example: "Inner.Size"
  // moves target to the object of Inner and leaves "Size" as the last part.
  for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', start)) {
    const std::string part = name.substr(start, dot - start);
    const TPropInfo* p = GetPropInfo(target, part);
    if (p == nullptr || p->Kind() != TTypeKind::tkClass)
      PropValueError(pos, Format("%s has no sub-object \"%s\"", target->ClassName().c_str(), part.c_str()));
    target = p->GetObj(target);
    if (target == nullptr) PropValueError(pos, Format("the sub-object \"%s\" is nil", part.c_str()));
    // Only owned sub-objects are written through: another component that a
    // property refers to keeps its own stored record.
    if (dynamic_cast<TComponent*>(target) != nullptr)
      PropValueError(pos, Format("\"%s\" refers to a component, not to a sub-object", part.c_str()));
    // The next part starts right after the dot just handled.
    start = dot + 1;
  }
  const std::string last = name.substr(start);
  // A published property takes precedence over the design position and over defined properties.
  if (const TPropInfo* p = GetPropInfo(target, last)) {
    ReadPropValue(target, *p, FStream.GetPosition());
    FCurrentProp = outer;
    return;
  }
  auto* component = dynamic_cast<TComponent*>(target);
  // Left and Top are the design position only for the component itself, never for a sub-object, in
  // step with WriteProperties, which writes them only with no path prefix.
  if (component != nullptr && target == AInstance && (SameText(last, "Left") || SameText(last, "Top"))) {
    const int32_t v = ReadInteger();
    if (SameText(last, "Left"))
      component->SetDesignInfo(v, component->GetDesignTop());
    else
      component->SetDesignInfo(component->GetDesignLeft(), v);
    FCurrentProp = outer;
    return;
  }
  // Any other name is offered to the class's defined properties; a name none of them claims fails
  // the whole read.
  FPropName = last;
  CallDefineProperties(target, this);
  if (!FPropName.empty()) {
    FPropName.clear();
    PropValueError(pos, Format("%s has no property \"%s\"", target->ClassName().c_str(), last.c_str()));
  }
  FCurrentProp = outer;
}

// Each value is read from the stream before the read-only check, and any error is reported at
// AOffset, the start of the value.
void TReader::ReadPropValue(TPersistent* AInstance, const TPropInfo& AProp, int64_t AOffset) {
  const TTypeInfo& type = *AProp.Type;
  const auto needWrite = [&] {
    if (!AProp.CanWrite()) PropValueError(AOffset, "the property is read-only");
  };
  // A value the property's setter refuses is bad data of the stream.
  const auto apply = [&](const auto& ASet) {
    // A setter's Exception becomes a read error at the value's offset; an EReadError raised inside
    // the setter passes on unchanged rather than being wrapped again.
    try {
      ASet();
    } catch (const EReadError&) {
      throw;
    } catch (const Exception& e) {
      PropValueError(AOffset, e.Message());
    }
  };
  switch (type.Kind) {
    case TTypeKind::tkInteger: {
      // For an otULong property the int32 value is taken back as its unsigned bit pattern, so -1
      // becomes 4294967295.
      const int32_t v = ReadInteger();
      needWrite();
      // Unsigned 32-bit values come back from their bit pattern.
      apply([&] { AProp.SetOrd(AInstance, type.OrdType == TOrdType::otULong ? int64_t(uint32_t(v)) : int64_t(v)); });
      return;
    }
    case TTypeKind::tkInt64: {
      const int64_t v = ReadInt64();
      needWrite();
      apply([&] { AProp.SetOrd(AInstance, v); });
      return;
    }
    case TTypeKind::tkEnumeration: {
      const std::string ident = ReadIdent();
      // The identifier is mapped back to its ordinal; a name the type does not have is an error.
      const int v = type.IndexOfName(ident);
      if (v < 0) PropValueError(AOffset, Format("%s has no value \"%s\"", type.Name.c_str(), ident.c_str()));
      needWrite();
      apply([&] { AProp.SetOrd(AInstance, v); });
      return;
    }
    case TTypeKind::tkSet: {
      int64_t bits = 0;
      for (const std::string& m : ReadSet()) {
        const int v = type.IndexOfName(m);
        // Like the writer, only the first 32 names can be set members.
        if (v < 0 || v >= 32) PropValueError(AOffset, Format("%s has no member \"%s\"", type.Name.c_str(), m.c_str()));
        bits |= int64_t(1) << v;
      }
      needWrite();
      apply([&] { AProp.SetOrd(AInstance, bits); });
      return;
    }
    case TTypeKind::tkFloat: {
      double v;
      // Each float type is read with the reader that matches the form WriteProperty chose for it.
      if (type.FloatType == TFloatType::ftSingle)
        v = ReadSingle();
      else if (type.FloatType == TFloatType::ftCurr)
        v = ReadCurrency();
      else if (SameText(type.Name, "TDateTime") || SameText(type.Name, "TDate") || SameText(type.Name, "TTime"))
        v = ReadDate();
      else
        v = ReadFloat();
      needWrite();
      apply([&] { AProp.SetFloat(AInstance, v); });
      return;
    }
    case TTypeKind::tkString: {
      const std::string v = ReadString();
      needWrite();
      apply([&] { AProp.SetStr(AInstance, v); });
      return;
    }
    case TTypeKind::tkClass: {
      // A collection is read into the object the property already holds; no setter is called, so a
      // read-only property accepts it.
      const TValueType next = NextValue();
      if (next == TValueType::vaCollection) {
        auto* coll = dynamic_cast<TCollection*>(AProp.GetObj(AInstance));
        if (coll == nullptr) PropValueError(AOffset, "a collection for a property that holds none");
        ReadCollection(coll);
        return;
      }
      const std::string ident = ReadIdent();
      needWrite();
      // nil and Null clear the property at once; any other name becomes a fixup, and ResolveFixups
      // sets it after the whole tree is read.
      if (SameText(ident, "nil") || SameText(ident, "Null"))
        AProp.SetObj(AInstance, nullptr);
      else
        FFixups.push_back({AInstance, &AProp, ident});  // the component may come later in the layout
      return;
    }
    case TTypeKind::tkMethod: {
      const std::string ident = ReadIdent();
      needWrite();
      if (SameText(ident, "nil") || SameText(ident, "Null")) {
        AProp.SetEvent(AInstance, std::any());  // an empty value clears the event
        return;
      }
      // Handlers are looked up only among the published methods of the root's class, must have the
      // event's exact type, and are bound to the root.
      const TMethodInfo* m = FRoot != nullptr ? FRoot->ClassType().FindMethod(ident) : nullptr;
      if (m == nullptr)
        PropValueError(AOffset, Format("no published method \"%s\" in %s", ident.c_str(),
                                       FRoot != nullptr ? FRoot->ClassName().c_str() : "the root"));
      if (m->EventType != type.EventType)
        PropValueError(AOffset, Format("the method \"%s\" does not fit the event", ident.c_str()));
      AProp.SetEvent(AInstance, m->Bind(FRoot));
      return;
    }
  }
}

// Reads one list per item; an integer before an item is its stored position and is skipped, since
// items are added in the order read.
void TReader::ReadCollection(TCollection* ACollection) {
  const int64_t pos = FStream.GetPosition();
  CheckValue(TValueType::vaCollection);
  EnterNested(pos);
  struct TLeave {
    int& Depth;
    ~TLeave() { --Depth; }
  } leave{FDepth};
  // Cleared first, so the stored items replace any the collection already held.
  ACollection->Clear();
  while (!EndOfList()) {
    const int64_t itemPos = FStream.GetPosition();
    const TValueType t = NextValue();
    if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32) {
      ReadInteger();  // an item's stored position; items are read in order
      continue;
    }
    if (t != TValueType::vaList) {
      ReadValue();
      PropValueError(itemPos, Format("tag %u where a collection item was expected", unsigned(t)));
    }
    ReadListBegin();
    TCollectionItem* item = ACollection->Add();
    const std::string outer = FCurrentProp;
    while (!EndOfList()) ReadProperty(item);
    FCurrentProp = outer;
    ReadListEnd();
  }
  ReadListEnd();
}

// ---------------------------------------------------------------------------
// Components

void TReader::ReadPrefix() {
  // A tag byte whose high four bits are all set is a prefix of flags rather than a value; bit 0x02
  // means a child position integer follows, which is read and dropped. Any other byte is left in
  // the stream. WriteComponent writes no prefix.
  const uint8_t b = static_cast<uint8_t>(NextValue());
  if ((b & 0xF0) != 0xF0) return;
  ReadValue();
  if ((b & 0x02) != 0) ReadInteger();  // the child position; children are read in order
}

// Properties up to a Null, then owned components up to a Null, the order in which WriteComponent
// writes them.
void TReader::ReadComponentData(TComponent* AComponent) {
  const std::string outer = FCurrentProp;
  while (!EndOfList()) ReadProperty(AComponent);
  FCurrentProp = outer;
  ReadValue();
  while (!EndOfList()) ReadComponent(AComponent);
  ReadValue();
}

// An owned component with the stored name and class is reused and keeps its name; otherwise a new
// one is made through the registered factory with AOwner as its owner. A name already held by a
// component of another class is an error.
TComponent* TReader::ReadComponent(TComponent* AOwner) {
  const int64_t pos = FStream.GetPosition();
  EnterNested(pos);
  struct TLeave {
    int& Depth;
    ~TLeave() { --Depth; }
  } leave{FDepth};
  ReadPrefix();
  const std::string className = ReadStr();
  const std::string name = ReadStr();
  TComponent* c = AOwner->FindComponent(name);
  bool created = false;
  // The class name is compared without regard to case.
  if (c == nullptr || !SameText(c->ClassName(), className)) {
    const TClassInfo* info = FindClassInfo(className);
    if (info == nullptr || !info->CanCreate())
      StreamFormatError(pos, Format("class %s is not registered as a component class", className.c_str()));
    // Checked before the factory call, so nothing is made for a clashing name.
    if (c != nullptr) StreamFormatError(pos, Format("%s is a %s, not a %s", name.c_str(), c->ClassName().c_str(), className.c_str()));
    c = info->Factory()(AOwner);
    created = true;
    c->SetLoading(true);
    try {
      c->AfterConstruction();
    } catch (...) {
      delete c;
      throw;
    }
  }
  c->SetLoading(true);
  c->SetReading(true);
  // FLoaded collects every component read, reused or new, for the Loaded calls; FCreated collects
  // only the new ones, which AbandonRead frees when the read fails.
  FLoaded.push_back(c);
  if (created) FCreated.push_back(c);
  try {
    if (created) ApplyName(c, name, pos);
    ReadComponentData(c);
  } catch (...) {
    // The root's read frees what was made and unflags the rest.
    c->SetReading(false);
    throw;
  }
  c->SetReading(false);
  return c;
}

// A name the component refuses (not an identifier, or a clash) becomes a read error at the
// record's offset.
void TReader::ApplyName(TComponent* AComponent, const std::string& AName, int64_t AOffset) {
  try {
    AComponent->SetName(AName);
  } catch (const EComponentError& e) {
    // A stored name that is no identifier or clashes is bad data of the stream.
    PropValueError(AOffset, e.Message());
  }
}

// Splits the path at dots. The first part is the root's own name or is searched breadth-first
// through the owned components, nearer levels first; each later part must be owned by the
// component found for the part before it. Example: "A.B" finds A somewhere below the root, then B
// among A's components.
TComponent* TReader::FindByPath(const std::string& APath) const {
  if (FRoot == nullptr) return nullptr;
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dot = APath.find('.'); dot != std::string::npos; dot = APath.find('.', start)) {
    parts.push_back(APath.substr(start, dot - start));
    start = dot + 1;
  }
  parts.push_back(APath.substr(start));
  // The first part names the root itself or a component anywhere below it.
  TComponent* c = nullptr;
  if (SameText(parts[0], FRoot->GetName())) {
    c = FRoot;
  } else {
    std::vector<TComponent*> queue{FRoot};
    // The search stops at the first level that yields a match.
    for (size_t i = 0; i < queue.size() && c == nullptr; ++i) {
      c = queue[i]->FindComponent(parts[0]);
      for (int32_t k = 0; k < queue[i]->ComponentCount(); ++k) queue.push_back(queue[i]->Components(k));
    }
  }
  for (size_t i = 1; c != nullptr && i < parts.size(); ++i) c = c->FindComponent(parts[i]);
  return c;
}

void TReader::ResolveFixups() {
  // Taken out of FFixups so the list is empty afterwards whatever happens.
  std::vector<TFixup> fixups = std::move(FFixups);
  FFixups.clear();
  for (const TFixup& f : fixups) {
    TComponent* target = FindByPath(f.Name);
    FCurrentProp = f.Prop->Name;
    // No stored offset is kept with a fixup, so errors report the current stream position, with
    // FCurrentProp naming the property.
    if (target == nullptr) PropValueError(FStream.GetPosition(), Format("no component named \"%s\"", f.Name.c_str()));
    const TClassInfo* declared = f.Prop->Type->ClassType;
    // A found component must inherit from the property's declared class, when one is declared.
    if (declared != nullptr && !target->ClassType().InheritsFrom(*declared))
      PropValueError(FStream.GetPosition(), Format("%s is no %s", f.Name.c_str(), declared->Name().c_str()));
    f.Prop->SetObj(f.Instance, target);
  }
  FCurrentProp.clear();
}

// Order: signature, prefix, class name and name, making the root when none is given, resetting the
// reader's lists, the properties and children, the trailing-bytes check, the fixups, then Loaded
// for every component read. Any failure after the root is set up runs AbandonRead.
TComponent* TReader::ReadRootComponent(TComponent* ARoot, bool AToEnd) {
  ReadSignature();
  const int64_t pos = FStream.GetPosition();
  ReadPrefix();
  const std::string className = ReadStr();
  const std::string name = ReadStr();
  bool created = false;
  if (ARoot == nullptr) {
    const TClassInfo* info = FindClassInfo(className);
    if (info == nullptr || !info->CanCreate())
      StreamFormatError(pos, Format("class %s is not registered as a component class", className.c_str()));
    ARoot = info->Factory()(nullptr);
    created = true;
    ARoot->SetLoading(true);
    try {
      ARoot->AfterConstruction();
    } catch (...) {
      delete ARoot;
      throw;
    }
  }
  FRoot = ARoot;
  FLoaded.clear();
  FFixups.clear();
  FCreated.clear();
  if (created) FCreated.push_back(ARoot);
  ARoot->SetLoading(true);
  ARoot->SetReading(true);
  FLoaded.push_back(ARoot);
  try {
    // A passed-in root keeps its name unless it has none; a root made here always takes the stored
    // name.
    if (ARoot->GetName().empty() || created) ApplyName(ARoot, name, pos);
    ReadComponentData(ARoot);
    // With AToEnd, bytes left after the root's record are a format error.
    if (AToEnd && FStream.GetPosition() < FStream.GetSize())
      StreamFormatError(FStream.GetPosition(),
                        Format("%lld bytes after the end of %s", static_cast<long long>(FStream.GetSize() - FStream.GetPosition()),
                               className.c_str()));
    // Fixups run before any Loaded, so every reference is set by the time a Loaded call runs.
    ResolveFixups();
    ARoot->SetReading(false);
    // Loaded runs once everything is read and linked, in the order read. A
    // Loaded that raises fails the whole read like bad data does.
    for (size_t i = 0; i < FLoaded.size(); ++i) FLoaded[i]->Loaded();
  } catch (...) {
    // A root passed in is only unflagged; a root made here is in FCreated and is freed before the
    // exception leaves.
    AbandonRead();
    throw;
  }
  FLoaded.clear();
  FCreated.clear();
  return ARoot;
}

// Clears the reading and loading flags on every component read, passed-in root included, then
// frees only those this read created.
void TReader::AbandonRead() {
  for (TComponent* c : FLoaded) {
    c->SetReading(false);
    c->SetLoading(false);
  }
  // Last made first: owned components were made after their owners, and each
  // one freed leaves its owner's list, so nothing is freed twice.
  std::vector<TComponent*> created = std::move(FCreated);
  FCreated.clear();
  FLoaded.clear();
  FFixups.clear();
  // Newest first, so each owned component is freed before its owner.
  for (auto it = created.rbegin(); it != created.rend(); ++it) delete *it;
}

// Writes the signature and the whole tree of AComponent to AStream.
void WriteComponentToStream(TStream& AStream, TComponent* AComponent) {
  TWriter writer(AStream);
  writer.WriteRootComponent(AComponent);
}

// With a null AInstance the root is made from its stored class; bytes after the root's record are
// an error.
TComponent* ReadComponentFromStream(TStream& AStream, TComponent* AInstance) {
  TReader reader(AStream);
  return reader.ReadRootComponent(AInstance, true);
}
