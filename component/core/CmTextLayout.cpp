/*
 * Translates the text form of a layout into the binary property stream in one pass, with no tree
 * built in between. TextLayoutToBinary puts a TWriter on the output stream and hands it, with the
 * text, to a TLayoutParser. The parser's Object, Property and Value methods descend through the
 * text and call the writer in the order the stream needs, pulling tokens from the lexer (Next,
 * StringToken, BinaryData). FToken always holds one token of lookahead, and FPos, FLine and
 * FColumn mark the lexer's place, which every error reports. Each error is thrown as
 * ETextLayoutError through Fail, so the first one ends the translation.
 */
#include "component/core/CmTextLayout.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <system_error>

#include "component/core/CmFiler.h"
#include "platform/TypInfo.h"

// Builds the message as source:line:column: what, and keeps the line and column apart so callers
// can read them without parsing the message.
ETextLayoutError::ETextLayoutError(const std::string& ASource, int32_t ALine, int32_t AColumn,
                                   const std::string& AWhat)
    : EFilerError(Format("%s:%d:%d: %s", ASource.c_str(), ALine, AColumn, AWhat.c_str())),
      FLine(ALine),
      FColumn(AColumn) {}

namespace {

// Nesting deeper than this (objects in objects, lists in lists) is refused
// rather than risking the stack.
constexpr int cMaxNesting = 64;

// tkEnd is also the default kind, so a TToken that Next has not filled reads as the end of the
// text.
enum class TTokenKind { tkEnd, tkIdent, tkInteger, tkFloat, tkString, tkSymbol };

// Line and Column are where the token starts, counted from 1; tokens made by Here carry only a
// place, for errors about a single character.
struct TToken {
  TTokenKind Kind = TTokenKind::tkEnd;
  std::string Text;  // identifier, symbol, number text or decoded string
  int32_t Line = 1;
  int32_t Column = 1;
};

// Holds references to the writer, the source name and the constants, so all of them must outlive
// the parser, as they do inside TextLayoutToBinary.
class TLayoutParser {
 public:
  TLayoutParser(std::string_view AText, TWriter& AWriter, const std::string& ASource, const TLayoutConstants& AConstants)
      : FText(AText), FWriter(AWriter), FSource(ASource), FConstants(AConstants) {
    // Reads the first token, so every method can look at FToken without calling Next first.
    Next();
  }

  // Exactly one object follows the signature; the last Next has already skipped trailing blanks
  // and // comments, so anything left is a real token and an error.
  void Layout() {
    FWriter.WriteSignature();
    Object(0);
    if (FToken.Kind != TTokenKind::tkEnd) Fail(FToken, "text after the end of the outermost object: " + Describe(FToken));
  }

 private:
  // Marked noreturn, so switch cases that end in Fail need no break or return.
  [[noreturn]] void Fail(const TToken& AAt, const std::string& AWhat) const {
    throw ETextLayoutError(FSource, AAt.Line, AAt.Column, AWhat);
  }
  // Texts are named only by their kind, so a long or multi-line string never ends up inside an
  // error message; the end token has empty text and gets its own words.
  static std::string Describe(const TToken& AToken) {
    switch (AToken.Kind) {
      case TTokenKind::tkEnd:
        return "the end of the text";
      case TTokenKind::tkString:
        return "a text";
      default:
        return "\"" + AToken.Text + "\"";
    }
  }

  bool IsSymbol(char c) const { return FToken.Kind == TTokenKind::tkSymbol && FToken.Text.size() == 1 && FToken.Text[0] == c; }
  // Only identifier tokens match, so a quoted 'end' is never taken for the keyword.
  bool IsWord(std::string_view AWord) const { return FToken.Kind == TTokenKind::tkIdent && SameText(FToken.Text, AWord); }
  void Expect(char c) {
    if (!IsSymbol(c)) Fail(FToken, Format("expected \"%c\" but found %s", c, Describe(FToken).c_str()));
    Next();
  }
  // The words that open and close objects are never names or values, so
  // that a missing value or name is reported where it is missing.
  bool IsReserved() const { return IsWord("object") || IsWord("inherited") || IsWord("inline") || IsWord("end"); }
  // Returns the identifier and moves past it; a reserved word in its place fails at that word,
  // with AWhat saying what was wanted.
  std::string ExpectIdent(const char* AWhat) {
    if (FToken.Kind != TTokenKind::tkIdent || IsReserved())
      Fail(FToken, Format("expected %s but found %s", AWhat, Describe(FToken).c_str()));
    std::string s = FToken.Text;
    Next();
    return s;
  }
  // Fails at AAt, where the name starts, when AName has more than 255 characters; an empty name
  // passes.
  static void CheckShort(const TToken& AAt, const std::string& AName, const TLayoutParser& AParser) {
    if (AName.size() > 255) AParser.Fail(AAt, "a name longer than 255 characters");
  }

  // Reads one object record and writes, in order: the class name, the object name, its properties,
  // one list end, the record of each owned object, and a second list end. For example, "object
  // Label1: TLabel Left = 8 end" writes TLabel, Label1, Left with 8, end, end. The three opening
  // words are accepted alike, and the output does not tell them apart.
  void Object(int ADepth) {
    // The outermost object is at depth 0, so the 65th nested level is refused before any
    // recursion.
    if (ADepth >= cMaxNesting) Fail(FToken, Format("objects nested deeper than %d levels", cMaxNesting));
    if (!IsWord("object") && !IsWord("inherited") && !IsWord("inline"))
      Fail(FToken, "expected \"object\" but found " + Describe(FToken));
    Next();
    // The name's token is kept so that a name or class that is too long is reported where the name
    // starts.
    const TToken at = FToken;
    std::string name = ExpectIdent("the object's name");
    std::string className;
    if (IsSymbol(':')) {
      Next();
      className = ExpectIdent("the object's class name");
    } else {
      // "object TForm1" without a name: the name is empty, the word the class.
      className = name;
      name.clear();
    }
    CheckShort(at, name, *this);
    CheckShort(at, className, *this);
    // The class name goes out before the object name, which is the reverse of their order in the
    // text.
    FWriter.WriteStr(className);
    FWriter.WriteStr(name);
    // Properties, until an owned object or the end.
    while (!IsWord("object") && !IsWord("inherited") && !IsWord("inline") && !IsWord("end")) {
      // Checked here so the error names the unclosed object, instead of Property reporting a
      // missing property name.
      if (FToken.Kind == TTokenKind::tkEnd) Fail(FToken, "the text ends inside object \"" + name + "\" (missing \"end\")");
      Property(ADepth);
    }
    // Written even when there are no properties, so an object without properties still closes its
    // property list.
    FWriter.WriteListEnd();
    while (!IsWord("end")) {
      if (FToken.Kind == TTokenKind::tkEnd) Fail(FToken, "the text ends inside object \"" + name + "\" (missing \"end\")");
      // Reached only when a property follows an owned object.
      if (!IsWord("object") && !IsWord("inherited") && !IsWord("inline"))
        Fail(FToken, "expected \"object\" or \"end\" but found " + Describe(FToken) +
                         " (properties come before the objects an object owns)");
      // Each owned object is one level deeper, and its own Object call consumes its "end".
      Object(ADepth + 1);
    }
    // Consumes this object's "end" and then closes its list of owned objects.
    Next();  // end
    FWriter.WriteListEnd();
  }

  // Tokens skip blanks, so "Font . Style = []" reads the same as "Font.Style = []"; each part
  // after a dot must be a non-reserved identifier.
  void Property(int ADepth) {
    const TToken at = FToken;
    std::string name = ExpectIdent("a property name");
    while (IsSymbol('.')) {
      Next();
      name += '.';
      name += ExpectIdent("a property name after \".\"");
    }
    // The limit applies to the whole joined name, dots included.
    CheckShort(at, name, *this);
    if (!IsSymbol('=')) Fail(FToken, Format("expected \"=\" after %s but found %s", name.c_str(), Describe(FToken).c_str()));
    Next();
    // The name is written only after "=" has been seen.
    FWriter.WriteStr(name);
    Value(ADepth);
  }

  // AInList: the value is an item of a list.
  void Value(int ADepth, bool AInList = false) {
    // Within a value, ADepth grows only with nested lists, and a property's value starts at its
    // object's depth, so objects and lists share the 64-level limit.
    if (ADepth >= cMaxNesting) Fail(FToken, Format("values nested deeper than %d levels", cMaxNesting));
    // The value's first token, kept for errors about the whole value, such as a list that is never
    // closed.
    const TToken at = FToken;
    switch (FToken.Kind) {
      case TTokenKind::tkEnd:
        Fail(FToken, "expected a value but found the end of the text");
      case TTokenKind::tkInteger: {
        const std::string& text = FToken.Text;
        int64_t v = 0;
        // "-129" becomes -129; a number past the int64 range, such as 9223372036854775808, is
        // reported as out of range.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec == std::errc::result_out_of_range) Fail(at, "the integer " + text + " is out of range");
        if (ec != std::errc() || end != text.data() + text.size()) Fail(at, "\"" + text + "\" is no integer");
        FWriter.WriteInteger(v);
        Next();
        return;
      }
      case TTokenKind::tkFloat: {
        // Always with a decimal point, whatever the locale says.
        const std::string& text = FToken.Text;
        double v = 0;
        // "1.5e-3" reads as 0.0015. Tokens the lexer took as numbers but that are not reals, such
        // as "1.2.3" or "1e", stop before their end and are refused.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
        if (ec == std::errc::result_out_of_range) Fail(at, "the real " + text + " is out of range");
        if (ec != std::errc() || end != text.data() + text.size()) Fail(at, "\"" + text + "\" is no real");
        FWriter.WriteFloat(v);
        Next();
        return;
      }
      case TTokenKind::tkString: {
        // "'a' + 'b' + #13" becomes one string. Every piece after "+" must be a text token, and
        // line breaks around "+" are allowed because Next skips them.
        std::string s = FToken.Text;
        Next();
        while (IsSymbol('+')) {
          Next();
          if (FToken.Kind != TTokenKind::tkString) Fail(FToken, "expected a text after \"+\" but found " + Describe(FToken));
          s += FToken.Text;
          Next();
        }
        FWriter.WriteString(s);
        return;
      }
      case TTokenKind::tkIdent: {
        // A reserved word where a value belongs, as in "Left = end", fails here instead of being
        // written as an identifier.
        if (IsReserved()) Fail(at, "expected a value but found " + Describe(FToken));
        std::string ident = FToken.Text;
        Next();
        while (IsSymbol('.')) {  // a reference to a component of another form: Form2.ImageList1
          Next();
          ident += '.';
          ident += ExpectIdent("a name after \".\"");
        }
        // Constants are matched on the whole dotted name with SameText, the first matching entry
        // wins, and the value is written as an integer.
        for (const auto& [constName, constValue] : FConstants)
          if (SameText(constName, ident)) {
            FWriter.WriteInteger(constValue);
            return;
          }
        CheckShort(at, ident, *this);
        // Null is written as the tag that also ends a list: inside a list it
        // would end the list early and shift every end after it.
        if (AInList && SameText(ident, "Null"))
          Fail(at, "Null cannot be an item of a list (it would be read as the end of the list)");
        // Every other identifier, True, False and nil among them, goes to WriteIdent unchanged.
        FWriter.WriteIdent(ident);
        return;
      }
      // Symbols fall through to the checks below, which choose by the character.
      case TTokenKind::tkSymbol:
        break;
    }
    // In "[akLeft, akBottom]" the first member needs no comma and each later one does; "[]" gives
    // no members, and a trailing comma fails because ExpectIdent then finds "]".
    if (IsSymbol('[')) {
      Next();
      std::vector<std::string> members;
      while (!IsSymbol(']')) {
        if (!members.empty()) Expect(',');
        const TToken m = FToken;
        members.push_back(ExpectIdent("a set member"));
        CheckShort(m, members.back(), *this);
      }
      Next();
      FWriter.WriteSet(members);
      return;
    }
    // List items are separated only by blanks: "((Category 0.0))" is a list holding one list made
    // of an identifier and a real.
    if (IsSymbol('(')) {
      Next();
      FWriter.WriteListBegin();
      while (!IsSymbol(')')) {
        // Fails at the opening "(", not where the text ran out; it also fails when a reserved word
        // shows the list has run into the object's structure.
        if (FToken.Kind == TTokenKind::tkEnd || IsReserved()) Fail(at, "the list opened here is not closed with \")\"");
        Value(ADepth + 1, true);
      }
      Next();
      FWriter.WriteListEnd();
      return;
    }
    // Next has already passed "{", so BinaryData reads the raw text from FPos, and the Next after
    // it replaces the placeholder "}" with the token that follows.
    if (IsSymbol('{')) {
      std::vector<uint8_t> bytes = BinaryData(at);
      Next();
      FWriter.WriteBinary(bytes.data(), static_cast<uint32_t>(bytes.size()));
      return;
    }
    if (IsSymbol('<')) Fail(at, "collections (<...>) are not supported in layouts");
    Fail(at, "expected a value but found " + Describe(FToken));
  }

  // The hex digits between "{" (the current token) and "}", read straight
  // from the text.
  std::vector<uint8_t> BinaryData(const TToken& AAt) {
    // Digits pair up high nibble first, and blanks may fall anywhere between them: "{DE AD}" and
    // "{D EAD}" both give the bytes 0xDE and 0xAD.
    std::vector<uint8_t> bytes;
    int nibble = -1;
    while (true) {
      // An unclosed brace fails at the "{" token, not at the end of the text.
      if (FPos >= FText.size()) Fail(AAt, "the binary data opened here is not closed with \"}\"");
      const char c = FText[FPos];
      if (c == '}') {
        Advance();
        break;
      }
      if (std::isspace(static_cast<unsigned char>(c))) {
        Advance();
        continue;
      }
      if (!std::isxdigit(static_cast<unsigned char>(c)))
        Fail(Here(), Format("\"%c\" is not a hex digit in binary data", c));
      // For a letter, tolower and the offset from 'a' give 10 to 15; for example, 'B' gives 11.
      const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
      Advance();
      if (nibble < 0) {
        nibble = v;
      } else {
        bytes.push_back(static_cast<uint8_t>(nibble * 16 + v));
        nibble = -1;
      }
    }
    // Fails at "{" when a last digit has no partner, as in "{ABC}".
    if (nibble >= 0) Fail(AAt, "binary data with an odd number of hex digits");
    // The caller takes the token after "}"; put a dummy one in place.
    FToken.Kind = TTokenKind::tkSymbol;
    FToken.Text.assign(1, '}');
    return bytes;
  }

  // A token that holds only the lexer's current line and column, used to report an error at the
  // character under the lexer.
  TToken Here() const {
    TToken t;
    t.Line = FLine;
    t.Column = FColumn;
    return t;
  }
  // Every move through the text goes through here, so the line and column stay in step. A line
  // feed starts a new line at column 1; every other byte, including a carriage return or a UTF-8
  // continuation byte, counts as one column.
  void Advance() {
    if (FText[FPos] == '\n') {
      ++FLine;
      FColumn = 1;
    } else {
      ++FColumn;
    }
    ++FPos;
  }

  // A single "/" is not a comment and is left for Next, which rejects it as an unexpected
  // character; a comment stops before its line feed, which the blank test then skips.
  void SkipBlanks() {
    while (FPos < FText.size()) {
      const char c = FText[FPos];
      if (std::isspace(static_cast<unsigned char>(c))) {
        Advance();
      } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
        while (FPos < FText.size() && FText[FPos] != '\n') Advance();
      } else {
        return;
      }
    }
  }

  // Stamps the token with where it starts, then chooses by its first character: a letter or
  // underscore starts an identifier, a digit or a minus right before a digit starts a number, a
  // quote or "#" starts a text, and one of the listed characters is a symbol.
  void Next() {
    SkipBlanks();
    FToken = Here();
    if (FPos >= FText.size()) {
      FToken.Kind = TTokenKind::tkEnd;
      FToken.Text.clear();
      return;
    }
    const char c = FText[FPos];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      FToken.Kind = TTokenKind::tkIdent;
      while (FPos < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_')) {
        FToken.Text += FText[FPos];
        Advance();
      }
      return;
    }
    // A minus counts only directly before a digit, so "- 5" fails as an unexpected character.
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && FPos + 1 < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos + 1])))) {
      FToken.Kind = TTokenKind::tkInteger;
      FToken.Text += c;
      Advance();
      while (FPos < FText.size()) {
        const char d = FText[FPos];
        // The first ".", "e" or "E" makes the token a real. A sign is taken only right after an
        // exponent letter, so "1e-5" is one token while "1-5" ends at the minus.
        if (std::isdigit(static_cast<unsigned char>(d))) {
        } else if (d == '.' || d == 'e' || d == 'E' ||
                   ((d == '+' || d == '-') && (FToken.Text.back() == 'e' || FToken.Text.back() == 'E'))) {
          FToken.Kind = TTokenKind::tkFloat;
        } else {
          break;
        }
        FToken.Text += d;
        Advance();
      }
      // "12px" fails here instead of reading as the number 12 followed by the identifier px.
      if (FPos < FText.size() && (std::isalpha(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_'))
        Fail(Here(), "a letter right after the number " + FToken.Text);
      return;
    }
    if (c == '\'' || c == '#') {
      FToken.Kind = TTokenKind::tkString;
      StringToken();
      return;
    }
    // Each of these characters is a one-character symbol token; no other character starts a
    // symbol.
    if (std::string_view("=:.,[](){}<>+").find(c) != std::string_view::npos) {
      FToken.Kind = TTokenKind::tkSymbol;
      FToken.Text = std::string(1, c);
      Advance();
      return;
    }
    Fail(FToken, Format("unexpected character \"%c\"", c));
  }

  // 'quoted' pieces ('' is a quote) and #nnn character codes, side by side.
  void StringToken() {
    // Pieces must touch: "'a'#13#10'b'" is one token, while a blank between pieces ends the token,
    // and the next piece starts a new text token.
    const TToken start = FToken;
    while (FPos < FText.size()) {
      const char c = FText[FPos];
      if (c == '\'') {
        Advance();
        while (true) {
          // A quoted piece must close on its own line, and the error points at the start of the
          // whole text.
          if (FPos >= FText.size() || FText[FPos] == '\n') Fail(start, "the text opened here is not closed on its line");
          const char d = FText[FPos];
          Advance();
          if (d == '\'') {
            // In "'it''s'" the doubled quote adds one quote and reading goes on.
            if (FPos < FText.size() && FText[FPos] == '\'') {
              FToken.Text += '\'';
              Advance();
              continue;
            }
            break;
          }
          FToken.Text += d;
        }
      } else if (c == '#') {
        const TToken at = Here();
        Advance();
        uint32_t code = 0;
        int digits = 0;
        while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
          code = code * 10 + uint32_t(FText[FPos] - '0');
          // Checked after each digit, so the code never grows past 11141119 and cannot overflow;
          // "#1114112" fails at its last digit.
          if (code > 0x10FFFF) Fail(at, "a character code above 1114111");
          ++digits;
          Advance();
        }
        // A "#" with no digit after it, as in "#x", fails at the "#".
        if (digits == 0) Fail(at, "\"#\" without a character code");
        if (code >= 0xD800 && code <= 0xDFFF) Fail(at, "a character code of a lone surrogate");
        AppendUtf8(code);
      } else {
        return;
      }
    }
  }

  // Encodes the code point into the token text as one to four bytes, by range. For example, #233
  // takes two bytes: 0xC0|(233>>6) = 0xC3 and 0x80|(233&0x3F) = 0xA9.
  void AppendUtf8(uint32_t ACode) {
    std::string& s = FToken.Text;
    if (ACode < 0x80) {
      s += char(ACode);
    } else if (ACode < 0x800) {
      s += char(0xC0 | (ACode >> 6));
      s += char(0x80 | (ACode & 0x3F));
    } else if (ACode < 0x10000) {
      s += char(0xE0 | (ACode >> 12));
      s += char(0x80 | ((ACode >> 6) & 0x3F));
      s += char(0x80 | (ACode & 0x3F));
    } else {
      s += char(0xF0 | (ACode >> 18));
      s += char(0x80 | ((ACode >> 12) & 0x3F));
      s += char(0x80 | ((ACode >> 6) & 0x3F));
      s += char(0x80 | (ACode & 0x3F));
    }
  }

  // A view only: the text given to TextLayoutToBinary must stay alive and unchanged for the
  // parser's whole life.
  std::string_view FText;
  TWriter& FWriter;
  const std::string& FSource;
  const TLayoutConstants& FConstants;
  // A byte offset into FText; FLine and FColumn follow it through Advance.
  size_t FPos = 0;
  int32_t FLine = 1;
  int32_t FColumn = 1;
  // The current lookahead token; right after BinaryData it holds a placeholder "}".
  TToken FToken;
};

}  // namespace

// The writer and the parser exist only for this call, and the text, source name and constants are
// borrowed only for its length; any ETextLayoutError passes to the caller.
void TextLayoutToBinary(std::string_view AText, TStream& AOut, const std::string& ASource,
                        const TLayoutConstants& AConstants) {
  TWriter writer(AOut);
  TLayoutParser parser(AText, writer, ASource, AConstants);
  parser.Layout();
}
