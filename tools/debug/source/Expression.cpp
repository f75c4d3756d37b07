/*
 * Parses C-style debugger expressions and type names, then evaluates them against a target's
 * memory through an EvaluationContext. Lex turns the text into tokens that always end with an End
 * token. A recursive-descent Parser builds an immutable tree of Node objects, which the Expression
 * keeps. Evaluate walks that tree with an Evaluator, which asks the context for names, registers,
 * struct layouts and memory. Type names in casts and sizeof are kept as TypeNameParts and resolved
 * only when evaluated, so struct tags are looked up then. Values carry a memory place until Load
 * fetches them, and the first Error stops the whole evaluation.
 */
#include "debug/source/Expression.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vardek::debug::source {
namespace {

// --- tokens --------------------------------------------------------------------------------

enum class TokenKind { End, Number, Float, Char, Name, Register, Punct };

// number holds an integer literal's value or a character constant's byte, and floating holds a
// Float's value. isHex is set for every base other than ten, so octal and binary literals count
// too. For Char tokens, text is just a quote, used only in messages.
struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  std::uint64_t number = 0;
  double floating = 0;
  bool isUnsigned = false;
  bool isLong = false;
  bool isHex = false;
};

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Reads one plain or escaped character, leaving i just past it. The caller checks for the closing
// quote afterwards. Any unlisted escape stands for its own character, so '\'' gives a quote and
// '\\' a backslash.
std::optional<Error> ReadChar(std::string_view text, std::size_t& i, std::uint8_t& value) {
  if (i >= text.size()) return Error("unterminated character constant");
  if (text[i] != '\\') {
    value = static_cast<std::uint8_t>(text[i++]);
    return std::nullopt;
  }
  ++i;
  if (i >= text.size()) return Error("unterminated character constant");
  const char c = text[i++];
  switch (c) {
    case 'n': value = '\n'; return std::nullopt;
    case 't': value = '\t'; return std::nullopt;
    case 'r': value = '\r'; return std::nullopt;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      unsigned v = static_cast<unsigned>(c - '0');
      // The first digit plus at most two more are taken. '\101' gives 65, and '\777' gives 511,
      // which the cast to a byte cuts to 255.
      for (int n = 0; n < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n)
        v = v * 8 + static_cast<unsigned>(text[i++] - '0');
      value = static_cast<std::uint8_t>(v);
      return std::nullopt;
    }
    case 'x': {
      unsigned v = 0;
      int n = 0;
      // At most two hex digits are read. In '\x412' the 2 is left over, and Lex then fails on the
      // missing closing quote.
      while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) && n < 2) {
        v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(text[i]))
                                               ? text[i] - '0'
                                               : (std::tolower(text[i]) - 'a' + 10));
        ++i;
        ++n;
      }
      if (n == 0) return Error("\\x needs hex digits");
      value = static_cast<std::uint8_t>(v);
      return std::nullopt;
    }
    default: value = static_cast<std::uint8_t>(c); return std::nullopt;
  }
}

std::variant<std::vector<Token>, Error> Lex(std::string_view text) {
  // Three-character operators come first and two-character ones before the single ones. The first
  // prefix match wins, so "<<=" is never split into "<<" and "=".
  static constexpr std::array<std::string_view, 22> kLong = {
      "<<=", ">>=", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=",
      "&&",  "||",  "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "::"};
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token token;
    // A number starts with a digit, or with a dot followed by a digit as in ".5".
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < text.size() &&
         std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      std::size_t end = i;
      const bool hex =
          c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X');
      const bool binary =
          c == '0' && i + 1 < text.size() && (text[i + 1] == 'b' || text[i + 1] == 'B');
      bool isFloat = false;
      if (hex || binary) end += 2;
      // Suffix letters belong to the number, as in "10UL". A sign counts only right after e or E
      // in a non-hex literal, so "1e-3" is one token while "0x1e-3" is a subtraction. Hex digits
      // include e, so isFloat is never set for hex literals.
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
              ((text[end] == '+' || text[end] == '-') && !hex && end > i &&
               (text[end - 1] == 'e' || text[end - 1] == 'E')))) {
        if (!hex && (text[end] == '.' || text[end] == 'e' || text[end] == 'E')) isFloat = true;
        ++end;
      }
      std::string_view literal = text.substr(i, end - i);
      token.text = std::string(literal);
      // Trailing f or F is dropped, and strtod must use every remaining character. "1.5f" gives
      // 1.5, but "1.5q" fails.
      if (isFloat) {
        while (!literal.empty() && (literal.back() == 'f' || literal.back() == 'F'))
          literal.remove_suffix(1);
        char* stop = nullptr;
        const std::string copy(literal);
        token.floating = std::strtod(copy.c_str(), &stop);
        if (stop != copy.c_str() + copy.size()) return Error("bad number '" + token.text + "'");
        token.kind = TokenKind::Float;
      } else {
        // Any mix of u, U, l and L is stripped from the end. "40000UL" sets both flags and leaves
        // "40000" to convert.
        while (!literal.empty() &&
               std::string_view("uUlL").find(literal.back()) != std::string_view::npos) {
          if (literal.back() == 'u' || literal.back() == 'U')
            token.isUnsigned = true;
          else
            token.isLong = true;
          literal.remove_suffix(1);
        }
        int base = 10;
        if (hex || binary) {
          base = hex ? 16 : 2;
          literal.remove_prefix(2);
        } else if (literal.size() > 1 && literal[0] == '0') {
          base = 8;
          literal.remove_prefix(1);
        }
        const auto [stop, error] =
            std::from_chars(literal.data(), literal.data() + literal.size(), token.number, base);
        // from_chars must take every character without overflowing 64 bits. An empty remainder, as
        // left by "0x" or "0b", is also rejected.
        if (literal.empty() || error != std::errc{} || stop != literal.data() + literal.size())
          return Error("bad number '" + token.text + "'");
        token.isHex = base != 10;
        token.kind = TokenKind::Number;
      }
      i = end;
    } else if (IsNameStart(c) || (c == '$' && i + 1 < text.size() && IsNameStart(text[i + 1]))) {
      std::size_t end = i + 1;
      while (end < text.size() && IsNameChar(text[end])) ++end;
      token.kind = c == '$' ? TokenKind::Register : TokenKind::Name;
      token.text = std::string(text.substr(c == '$' ? i + 1 : i, end - i - (c == '$' ? 1 : 0)));
      i = end;
    } else if (c == '\'') {
      ++i;
      std::uint8_t value = 0;
      if (auto error = ReadChar(text, i, value)) return *error;
      if (i >= text.size() || text[i] != '\'') return Error("unterminated character constant");
      ++i;
      token.kind = TokenKind::Char;
      token.number = value;
      token.text = "'";
    } else {
      token.kind = TokenKind::Punct;
      for (std::string_view op : kLong)
        if (text.substr(i).starts_with(op)) {
          token.text = std::string(op);
          break;
        }
      if (token.text.empty()) {
        if (std::string_view("+-*/%&|^!~<>=?:()[].,").find(c) == std::string_view::npos)
          return Error(std::string("unexpected '") + c + "'");
        token.text = std::string(1, c);
      }
      i += token.text.size();
    }
    tokens.push_back(std::move(token));
  }
  // The closing End token lets Parser::Peek stop at it instead of running off the vector. Parse
  // also uses it to spot empty input, where End is the only token.
  tokens.push_back(Token{});
  return tokens;
}

// --- type names ----------------------------------------------------------------------------

constexpr std::string_view kTypeWords[] = {
    "unsigned", "signed",  "char",    "short",    "int",     "long",     "float",   "double",
    "void",     "_Bool",   "bool",    "__bit",    "__sbit",  "struct",   "union",   "const",
    "volatile", "__xdata", "__data",  "__idata",  "__code",  "__pdata",  "__near",  "__far",
    "int8_t",   "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t", "int64_t", "uint64_t",
    "xdata",    "data",    "idata",   "code",     "pdata",   "enum"};

// The Parser uses this to decide whether '(' opens a cast or sizeof names a type. It also decides
// whether StartsWithTypeName answers true.
bool IsTypeWord(std::string_view word) {
  return std::find(std::begin(kTypeWords), std::end(kTypeWords), word) != std::end(kTypeWords);
}

// __far is treated as xdata and __near as data, alongside the plain and double-underscore names.
std::optional<PointerSpace> SpaceWord(std::string_view word) {
  if (word == "__xdata" || word == "xdata" || word == "__far") return PointerSpace::Xdata;
  if (word == "__data" || word == "data" || word == "__near") return PointerSpace::Data;
  if (word == "__idata" || word == "idata") return PointerSpace::Idata;
  if (word == "__code" || word == "code") return PointerSpace::Code;
  if (word == "__pdata" || word == "pdata") return PointerSpace::Pdata;
  return std::nullopt;
}

// words keeps the sign, size and base words in order. Qualifiers are kept too, but storage-space
// words are not. tag is set after struct or union, and pointers counts the stars.
struct TypeNameParts {
  std::vector<std::string> words;
  std::string tag;
  bool isUnion = false;
  std::optional<PointerSpace> space;  // qualifies what the first '*' points at
  int pointers = 0;
};

// Turns parsed words into a type, with int 2 bytes wide as on the target. The last word that is
// not a modifier becomes the base, so "unsigned short int" ends with base "int". That gives a
// 2-byte unsigned type, which matches because short and int are the same size here. A lone
// "unsigned long" has an empty base with one long, so it gives 4 bytes unsigned.
std::variant<TypePtr, Error> ResolveTypeName(const TypeNameParts& parts,
                                             EvaluationContext& context) {
  bool isUnsigned = false, isSigned = false;
  int longs = 0;
  std::string base;
  TypePtr type;
  for (const std::string& word : parts.words) {
    if (word == "unsigned")
      isUnsigned = true;
    else if (word == "signed")
      isSigned = true;
    else if (word == "long")
      ++longs;
    else if (word == "const" || word == "volatile" || SpaceWord(word))
      continue;
    else
      base = word;
  }
  if (!parts.tag.empty()) {
    const Aggregate* aggregate = context.FindAggregate(parts.tag);
    // Only the tag is looked up, whether struct or union was written.
    if (aggregate == nullptr) return Error("no struct or union '" + parts.tag + "' in the program");
    type = MakeAggregate(*aggregate);
  } else if (base == "char") {
    // Plain char is unsigned here. Only an explicit "signed char" gives a signed byte.
    type = MakeInteger(1, isSigned);
  } else if (base == "short") {
    type = MakeInteger(2, !isUnsigned);
  } else if (base == "float" || base == "double") {
    type = MakeFloat();
  } else if (base == "void") {
    type = MakeVoid();
  } else if (base == "_Bool" || base == "bool") {
    type = MakeBool();
  } else if (base == "__bit" || base == "__sbit") {
    type = MakeBit();
  } else if (base == "enum") {
    type = MakeInteger(1, false);
  } else if (base.size() > 3 && base.ends_with("_t") && base.find("int") != std::string::npos) {
    const bool u = base.starts_with('u');
    const int bits = std::atoi(base.c_str() + (u ? 4 : 3));
    type = MakeInteger(static_cast<std::uint32_t>(bits / 8), !u);
  } else if (base == "int" || base.empty()) {
    // An empty base is accepted only when a sign or long word supplied the type. A bare "const" is
    // refused.
    if (base.empty() && !isUnsigned && !isSigned && longs == 0) return Error("not a type name");
    type = MakeInteger(longs >= 2 ? 8 : longs == 1 ? 4 : 2, !isUnsigned);
  } else {
    return Error("unknown type '" + base + "'");
  }
  // The space applies only to the innermost pointer. "__xdata char **" becomes a generic pointer
  // to an xdata pointer to char.
  for (int i = 0; i < parts.pointers; ++i)
    type = MakePointer(type, i == 0 && parts.space ? *parts.space : PointerSpace::Generic);
  return type;
}

// --- syntax tree ---------------------------------------------------------------------------

}  // namespace

// op holds the operator for Unary, Binary and Assign nodes, the name for Name and Register nodes,
// and the member for Member and Arrow nodes. literal is used only by Literal, and parts only by
// Cast and SizeofType. The children are: one for Unary, Member, Arrow, Cast and SizeofExpr; two
// for Binary, Assign, Index and Comma; and three for Conditional (condition, then the true and
// false branches).
struct Node {
  enum class Kind {
    Literal,
    Name,
    Register,
    Unary,
    Binary,
    Assign,
    Member,
    Arrow,
    Index,
    Cast,
    SizeofType,
    SizeofExpr,
    Conditional,
    Comma
  };
  Kind kind = Kind::Literal;
  std::string op;  // operator, name or member
  Token literal;
  TypeNameParts parts;
  std::vector<std::shared_ptr<const Node>> children;
};

namespace {

using NodePtr = std::shared_ptr<const Node>;

// Each method handles one precedence level, from Comma at the lowest down to Primary. When parsing
// goes wrong, error_ keeps the first message and the methods keep returning placeholder nodes so
// the recursion can unwind. Whole and WholeTypeName then report that message.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // Reports any text left after a complete expression, so "a b" fails at b.
  std::variant<NodePtr, Error> Whole() {
    auto node = Comma();
    if (!error_.empty()) return error_;
    if (Peek().kind != TokenKind::End)
      return Error("unexpected '" + Peek().text + "' in the expression");
    return node;
  }

  std::variant<TypeNameParts, Error> WholeTypeName() {
    auto parts = TypeName();
    if (!error_.empty()) return error_;
    if (Peek().kind != TokenKind::End)
      return Error("unexpected '" + Peek().text + "' after the type");
    return parts;
  }

 private:
  // The index is clamped to the last token, which is always End. Looking past the end therefore
  // keeps returning End.
  const Token& Peek(std::size_t ahead = 0) const {
    return tokens_[std::min(position_ + ahead, tokens_.size() - 1)];
  }
  bool IsPunct(std::string_view text, std::size_t ahead = 0) const {
    return Peek(ahead).kind == TokenKind::Punct && Peek(ahead).text == text;
  }
  bool Accept(std::string_view text) {
    if (!IsPunct(text)) return false;
    ++position_;
    return true;
  }
  // Records a message only when no earlier error exists, so the first problem found is the one
  // reported.
  void Expect(std::string_view text) {
    if (!Accept(text) && error_.empty())
      error_ = "expected '" + std::string(text) + "'" +
               (Peek().kind == TokenKind::End ? " at the end" : " before '" + Peek().text + "'");
  }
  // The empty node returned here is never evaluated, because Whole returns error_ instead of the
  // tree.
  NodePtr Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return std::make_shared<Node>();
  }
  static NodePtr Make(Node::Kind kind, std::string op, std::vector<NodePtr> children) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->op = std::move(op);
    node->children = std::move(children);
    return node;
  }

  // Only a listed type word counts. A typedef name in parentheses is parsed as a parenthesized
  // expression.
  bool TypeNameAhead(std::size_t ahead) const {
    return Peek(ahead).kind == TokenKind::Name && IsTypeWord(Peek(ahead).text);
  }

  // struct and union consume the following name as the tag. If several space words appear, the
  // last one wins.
  TypeNameParts TypeName() {
    TypeNameParts parts;
    while (Peek().kind == TokenKind::Name && IsTypeWord(Peek().text)) {
      const std::string word = Peek().text;
      ++position_;
      if (word == "struct" || word == "union") {
        parts.isUnion = word == "union";
        if (Peek().kind != TokenKind::Name) {
          Fail(word + " needs a tag");
          return parts;
        }
        parts.tag = Peek().text;
        ++position_;
        continue;
      }
      if (const auto space = SpaceWord(word)) {
        parts.space = *space;
        continue;
      }
      parts.words.push_back(word);
    }
    while (Accept("*")) {
      ++parts.pointers;
      // Qualifiers after a star place the pointer itself; a cast does not care where.
      while (Peek().kind == TokenKind::Name && (SpaceWord(Peek().text) || Peek().text == "const"))
        ++position_;
    }
    return parts;
  }

  // Builds a left-leaning chain, so "a, b, c" becomes Comma(Comma(a, b), c).
  NodePtr Comma() {
    NodePtr left = Assignment();
    while (Accept(",")) left = Make(Node::Kind::Comma, ",", {left, Assignment()});
    return left;
  }

  // Recursing for the right side makes assignment bind to the right, so "a = b = 1" becomes
  // Assign(a, Assign(b, 1)). Whether the left side can be assigned is checked only during
  // evaluation.
  NodePtr Assignment() {
    NodePtr left = Conditional();
    static constexpr std::string_view kAssign[] = {
        "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    for (std::string_view op : kAssign)
      if (IsPunct(op)) {
        ++position_;
        return Make(Node::Kind::Assign, std::string(op), {left, Assignment()});
      }
    return left;
  }

  // The middle operand may be a full comma expression. Parsing the last operand as another
  // Conditional nests chains to the right, so "a ? b : c ? d : e" groups as a ? b : (c ? d : e).
  NodePtr Conditional() {
    NodePtr condition = Binary(0);
    if (!Accept("?")) return condition;
    NodePtr yes = Comma();
    Expect(":");
    NodePtr no = Conditional();
    return Make(Node::Kind::Conditional, "?", {condition, yes, no});
  }

  // A higher level binds tighter. The -1 for anything else, such as ')', '?' or '=', ends the
  // Binary loop.
  static int Precedence(std::string_view op) {
    static constexpr std::pair<std::string_view, int> kTable[] = {
        {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4},  {"&", 5},  {"==", 6},
        {"!=", 6}, {"<", 7},  {">", 7}, {"<=", 7}, {">=", 7}, {"<<", 8},
        {">>", 8}, {"+", 9},  {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10}};
    for (const auto& [name, level] : kTable)
      if (name == op) return level;
    return -1;
  }

  // Precedence climbing: the right side takes only operators of a strictly higher level, so equal
  // levels group to the left. For "8 - 2 - 1", the right side stops at the second '-' and gives 8
  // - 2. The loop then applies "- 1", giving 5.
  NodePtr Binary(int minimum) {
    NodePtr left = Unary();
    while (Peek().kind == TokenKind::Punct) {
      const std::string op = Peek().text;
      const int level = Precedence(op);
      if (level < 0 || level <= minimum) break;
      ++position_;
      NodePtr right = Binary(level);
      left = Make(Node::Kind::Binary, op, {left, right});
    }
    return left;
  }

  // Prefix operators recurse, so "-~x" nests. A cast's operand is a single Unary, so "(char)a + b"
  // casts only a. Without a type in parentheses, sizeof takes a Unary operand, so "sizeof (x)"
  // becomes SizeofExpr of x.
  NodePtr Unary() {
    if (Peek().kind == TokenKind::Punct) {
      const std::string op = Peek().text;
      if (op == "-" || op == "+" || op == "!" || op == "~" || op == "*" || op == "&") {
        ++position_;
        return Make(Node::Kind::Unary, op, {Unary()});
      }
      if (op == "(" && TypeNameAhead(1)) {
        ++position_;
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::Cast;
        node->parts = TypeName();
        Expect(")");
        node->children = {Unary()};
        return node;
      }
    }
    if (Peek().kind == TokenKind::Name && Peek().text == "sizeof") {
      ++position_;
      if (IsPunct("(") && TypeNameAhead(1)) {
        ++position_;
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::SizeofType;
        node->parts = TypeName();
        Expect(")");
        return node;
      }
      return Make(Node::Kind::SizeofExpr, "sizeof", {Unary()});
    }
    return Postfix(Primary());
  }

  // Applies postfix operators left to right, as in "a[1].b->c". The text between brackets may be a
  // full comma expression.
  NodePtr Postfix(NodePtr node) {
    while (true) {
      if (Accept("[")) {
        NodePtr index = Comma();
        Expect("]");
        node = Make(Node::Kind::Index, "[]", {node, index});
      } else if (IsPunct(".") || IsPunct("->")) {
        const bool arrow = Peek().text == "->";
        ++position_;
        if (Peek().kind != TokenKind::Name)
          return Fail("a member name must follow " + std::string(arrow ? "->" : "."));
        node = Make(arrow ? Node::Kind::Arrow : Node::Kind::Member, Peek().text, {node});
        ++position_;
      } else {
        return node;
      }
    }
  }

  // A parenthesized expression returns its inner node without a wrapper node. Grouping is recorded
  // only in the tree's shape.
  NodePtr Primary() {
    const Token& token = Peek();
    switch (token.kind) {
      case TokenKind::Number:
      case TokenKind::Float:
      case TokenKind::Char: {
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::Literal;
        node->literal = token;
        ++position_;
        return node;
      }
      case TokenKind::Name: {
        auto node = Make(Node::Kind::Name, token.text, {});
        ++position_;
        return node;
      }
      case TokenKind::Register: {
        auto node = Make(Node::Kind::Register, token.text, {});
        ++position_;
        return node;
      }
      case TokenKind::Punct:
        if (Accept("(")) {
          NodePtr inner = Comma();
          Expect(")");
          return inner;
        }
        return Fail("unexpected '" + token.text + "'");
      case TokenKind::End: return Fail("the expression is incomplete");
    }
    return Fail("unexpected token");
  }

  // Always ends with the End token that Lex appends.
  std::vector<Token> tokens_;
  std::size_t position_ = 0;
  // Empty means no error has been seen yet.
  Error error_;
};

// --- evaluation ----------------------------------------------------------------------------

using Result = std::variant<Value, Error>;

// The target's 16-bit signed int. Comparisons, !, && and || all give this type.
TypePtr IntType() { return MakeInteger(2, true); }

// C's integer promotion and usual arithmetic conversions, with the target's 16-bit int.
TypePtr Promoted(const Type& type) {
  if (type.kind == TypeKind::Float) return MakeFloat();
  if (type.kind == TypeKind::Integer && type.size >= 2)
    return MakeInteger(type.size, type.isSigned);
  // Every other type, including 1-byte integers, bits and bools, is promoted to the 16-bit signed
  // int.
  return IntType();
}

// The wider promoted size wins, keeping its own signedness. At equal sizes the result is signed
// only if both sides are. int with unsigned int gives 2 bytes unsigned, while long with unsigned
// int gives 4 bytes signed.
TypePtr Common(const Type& a, const Type& b) {
  const TypePtr pa = Promoted(a), pb = Promoted(b);
  if (pa->kind == TypeKind::Float || pb->kind == TypeKind::Float) return MakeFloat();
  if (pa->size != pb->size) {
    const Type& wider = pa->size > pb->size ? *pa : *pb;
    return MakeInteger(wider.size, wider.isSigned);
  }
  return MakeInteger(pa->size, pa->isSigned && pb->isSigned);
}

// Walks the tree with a borrowed context. A Value with a place stands for memory that has not been
// read yet. Load, or Fetch on a copy, reads it, and Store writes it.
class Evaluator {
 public:
  explicit Evaluator(EvaluationContext& context) : context_(context) {}

  Result Eval(const Node& node) {
    switch (node.kind) {
      case Node::Kind::Literal: return Literal(node.literal);
      // Names and registers come back from the context as they are, possibly as unread places, so
      // &, =, [] and . can still use the place.
      case Node::Kind::Name: return context_.Name(node.op);
      case Node::Kind::Register: return context_.Register(node.op);
      case Node::Kind::Unary: return UnaryOp(node);
      case Node::Kind::Binary: return BinaryOp(node);
      case Node::Kind::Assign: return AssignOp(node);
      case Node::Kind::Member:
      case Node::Kind::Arrow: return MemberOf(node);
      case Node::Kind::Index: return IndexOp(node);
      case Node::Kind::Cast: return CastOp(node);
      case Node::Kind::SizeofType: {
        auto type = ResolveTypeName(node.parts, context_);
        if (auto* error = std::get_if<Error>(&type)) return *error;
        // sizeof gives a 2-byte unsigned value, so sizeof(long) is 4.
        return Value::Integer(MakeInteger(2, false), std::get<TypePtr>(type)->size);
      }
      case Node::Kind::SizeofExpr: {
        // The operand is evaluated but not loaded, so an array keeps its array type. sizeof on a
        // 10-element int array therefore gives 20, not a pointer's size.
        auto value = Eval(*node.children[0]);
        if (auto* error = std::get_if<Error>(&value)) return *error;
        return Value::Integer(MakeInteger(2, false), std::get<Value>(value).type->size);
      }
      case Node::Kind::Conditional: {
        auto condition = Scalar(*node.children[0]);
        if (auto* error = std::get_if<Error>(&condition)) return *error;
        // Only the chosen branch is evaluated, and the condition is loaded first.
        return Eval(*node.children[Truth(std::get<Value>(condition)) ? 1 : 2]);
      }
      case Node::Kind::Comma: {
        auto first = Eval(*node.children[0]);
        if (auto* error = std::get_if<Error>(&first)) return *error;
        // The left side runs only for its effects and errors, such as an assignment. Its value is
        // dropped.
        return Eval(*node.children[1]);
      }
    }
    return Error("cannot evaluate");
  }

 private:
  // Character constants are 1-byte unsigned here and are promoted when used in arithmetic. Integer
  // literals take the first type below that fits, with int being 2 bytes.
  static Result Literal(const Token& token) {
    if (token.kind == TokenKind::Float) return Value::Float(token.floating);
    if (token.kind == TokenKind::Char)
      return Value::Integer(MakeInteger(1, false), static_cast<std::int64_t>(token.number));
    const std::uint64_t n = token.number;
    // The first of int, unsigned int (hex only), long, unsigned long that holds it.
    TypePtr type;
    // 40000 in decimal skips int and unsigned int and becomes a 4-byte signed long. 0x9C40 and
    // 40000U both become a 2-byte unsigned int. Anything over 0xFFFFFFFF becomes 8 bytes unsigned.
    if (!token.isLong && !token.isUnsigned && n <= 0x7FFF)
      type = MakeInteger(2, true);
    else if (!token.isLong && (token.isUnsigned || token.isHex) && n <= 0xFFFF)
      type = MakeInteger(2, false);
    else if (!token.isUnsigned && n <= 0x7FFFFFFF)
      type = MakeInteger(4, true);
    else if (n <= 0xFFFFFFFF)
      type = MakeInteger(4, false);
    else
      type = MakeInteger(8, false);
    return Value::Integer(type, static_cast<std::int64_t>(n));
  }

  // Float values are compared with 0 as doubles, and everything else as integers.
  static bool Truth(const Value& value) {
    return IsFloatValue(value) ? AsFloat(value) != 0 : AsInteger(value) != 0;
  }

  // An lvalue's contents; arrays turn into a pointer to their first element.
  Result Scalar(const Node& node) {
    auto result = Eval(node);
    if (auto* error = std::get_if<Error>(&result)) return *error;
    return Load(std::get<Value>(std::move(result)));
  }

  // Arrays and functions decay without reading memory. Unknown-typed values and structs or unions
  // are refused. A scalar's bytes are read through Fetch from the context's memory.
  Result Load(Value value) {
    const Type& type = *value.type;
    if (type.kind == TypeKind::Array || type.kind == TypeKind::Function) return Decay(value);
    if (type.kind == TypeKind::Unknown)
      return Error("the value has unknown type; cast it to its declared type, as in (int)name");
    if (!IsScalar(type)) return Error("a " + TypeName(type) + " is no number");
    if (auto error = Fetch(value, context_.memory())) return *error;
    return value;
  }

  // Only a value placed in memory can decay. A function becomes a 2-byte code pointer stored low
  // byte first, so 0x1234 becomes the bytes 34 12, and it points at the function type itself. An
  // array becomes a generic pointer to its element type. In both cases a data-space place is given
  // idata space before encoding.
  Result Decay(const Value& value) {
    const Type& type = *value.type;
    if (!value.place || value.place->kind != Place::Kind::Memory)
      return Error("the " + TypeName(type) + " has no address");
    TypePtr target = type.kind == TypeKind::Array ? type.target : value.type;
    const Space space = value.place->space == Space::Data ? Space::Idata : value.place->space;
    Value pointer;
    pointer.type = type.kind == TypeKind::Function ? MakePointer(target, PointerSpace::Code)
                                                   : MakePointer(target, PointerSpace::Generic);
    pointer.bytes =
        type.kind == TypeKind::Function
            ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(value.place->address),
                                        static_cast<std::uint8_t>(value.place->address >> 8)}
            : GenericPointer(space, value.place->address);
    pointer.fetched = true;
    return pointer;
  }

  // Pointer-to-pointer conversion keeps the target address. A generic result is re-encoded with
  // the space. A pointer tied to one space keeps only the address, at its own size.
  Result Converted(const Value& value, const TypePtr& type) {
    Value result;
    result.type = type;
    result.fetched = true;
    if (type->kind == TypeKind::Pointer && value.type->kind == TypeKind::Pointer) {
      const auto target = PointerTarget(value);
      if (auto* error = std::get_if<Error>(&target)) return *error;
      const Target& at = std::get<Target>(target);
      result.bytes = type->space == PointerSpace::Generic
                         ? GenericPointer(at.space, at.address)
                         : Encode(*MakeInteger(type->size, false), at.address, 0, false);
      return result;
    }
    if (type->kind == TypeKind::Pointer) {
      // An integer becomes a pointer bit for bit: a generic pointer's third byte is its space.
      result.bytes = Encode(*MakeInteger(type->size, false), AsInteger(value), 0, false);
      return result;
    }
    // Structs, unions and arrays cannot be conversion targets. Arithmetic targets are encoded from
    // the integer or the float view, depending on IsFloatValue.
    if (!IsArithmetic(*type)) return Error("cannot convert to " + TypeName(*type));
    result.bytes = Encode(*type, AsInteger(value), AsFloat(value), IsFloatValue(value));
    return result;
  }

  // & does not load its operand; it needs a memory place. A function gives a code pointer through
  // Decay. A data place becomes idata, and SFRs are refused because a pointer cannot reach them.
  Result UnaryOp(const Node& node) {
    const std::string& op = node.op;
    if (op == "&") {
      auto operand = Eval(*node.children[0]);
      if (auto* error = std::get_if<Error>(&operand)) return *error;
      const Value& value = std::get<Value>(operand);
      if (!value.place || value.place->kind != Place::Kind::Memory)
        return Error("cannot take the address of something that is not in memory");
      if (value.type->kind == TypeKind::Function) return Decay(value);
      Value pointer;
      pointer.type = MakePointer(value.type, PointerSpace::Generic);
      const Space space = value.place->space == Space::Data ? Space::Idata : value.place->space;
      if (space == Space::Sfr) return Error("an SFR has no address a pointer can hold");
      pointer.bytes = GenericPointer(space, value.place->address);
      pointer.fetched = true;
      return pointer;
    }
    // The pointer is loaded first, then dereferenced at index 0. This gives a place, not a value,
    // so "*p = 1" can store through it.
    if (op == "*") {
      auto operand = Scalar(*node.children[0]);
      if (auto* error = std::get_if<Error>(&operand)) return *error;
      return Dereference(std::get<Value>(operand), 0);
    }
    auto operand = Scalar(*node.children[0]);
    if (auto* error = std::get_if<Error>(&operand)) return *error;
    const Value& value = std::get<Value>(operand);
    // ! applies to pointers and floats as well as integers, and always gives int 0 or 1.
    if (op == "!") return Value::Integer(IntType(), Truth(value) ? 0 : 1);
    if (value.type->kind == TypeKind::Pointer)
      return Error("operator " + op + " does not apply to a pointer");
    const TypePtr type = Promoted(*value.type);
    if (type->kind == TypeKind::Float) {
      if (op == "~") return Error("operator ~ needs an integer");
      return Value::Float(op == "-" ? -AsFloat(value) : AsFloat(value));
    }
    const std::int64_t n = AsInteger(value);
    // Negation goes through uint64 so the most negative value wraps instead of overflowing the
    // int64.
    if (op == "-")
      return Value::Integer(type, static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(n)));
    if (op == "~") return Value::Integer(type, ~n);
    // Unary + only promotes, so +c for a char c gives an int.
    return Value::Integer(type, n);
  }

  // Turns a pointer plus an element index into a place. The ±0x10000 limit rejects huge indexes
  // before the multiplication.
  Result Dereference(const Value& pointer, std::int64_t index) {
    if (pointer.type->kind != TypeKind::Pointer)
      return Error("only a pointer or an array can be dereferenced");
    if (index < -0x10000 || index > 0x10000)
      return Error("the index " + std::to_string(index) + " leaves memory");
    const TypePtr& target = pointer.type->target;
    if (target->kind == TypeKind::Void)
      return Error("a void pointer cannot be dereferenced; cast it first");
    const auto at = PointerTarget(pointer);
    if (auto* error = std::get_if<Error>(&at)) return *error;
    Target place = std::get<Target>(at);
    // A pdata pointer holds only the low byte. The high byte comes from SFR 0xA0, P2 on the 8051.
    // With P2 = 0x12, offset 0x34 becomes address 0x1234.
    if (place.pdata) {
      std::uint8_t page = 0;
      if (auto error = context_.memory().Read(Space::Sfr, 0xA0, std::span(&page, 1))) return *error;
      place.address |= static_cast<std::uint32_t>(page) << 8;
    }
    const std::int64_t address = static_cast<std::int64_t>(place.address) + index * target->size;
    const std::int64_t end =
        place.space == Space::Xdata || place.space == Space::Code ? 0x10000 : 0x100;
    // The whole element must fit in its space, with a zero size counted as 1. In idata, an int at
    // 0xFE fits because 0xFE + 2 = 0x100. Index 1 starts at 0x100 and is refused.
    if (address < 0 || address + std::max<std::uint32_t>(target->size, 1) > end)
      return Error("the address is outside " + std::string(SpaceName(place.space)));
    return Value::At(target, Place::Memory(place.space, static_cast<std::uint32_t>(address)));
  }

  // The base is not loaded, so an array can be indexed through its place and checked against its
  // count. The index must be a non-float integer. Anything that is not an array must load as a
  // pointer, which Dereference then walks.
  Result IndexOp(const Node& node) {
    auto base = Eval(*node.children[0]);
    if (auto* error = std::get_if<Error>(&base)) return *error;
    auto index = Scalar(*node.children[1]);
    if (auto* error = std::get_if<Error>(&index)) return *error;
    const Value& indexValue = std::get<Value>(index);
    if (!IsArithmetic(*indexValue.type) || IsFloatValue(indexValue))
      return Error("an index must be an integer");
    const std::int64_t i = AsInteger(indexValue);
    Value& array = std::get<Value>(base);
    if (array.type->kind == TypeKind::Array) {
      if (i < 0 || static_cast<std::uint64_t>(i) >= array.type->count)
        return Error("index " + std::to_string(i) + " is outside the array's " +
                     std::to_string(array.type->count) + " elements");
      // An array with no place is sliced from its own bytes. For int a[4], a[3] takes bytes 6 to
      // 7.
      if (!array.place) {
        Value element;
        element.type = array.type->target;
        const std::size_t offset = static_cast<std::size_t>(i) * element.type->size;
        element.bytes.assign(
            array.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            array.bytes.begin() + static_cast<std::ptrdiff_t>(offset + element.type->size));
        element.fetched = true;
        return element;
      }
      return Value::At(array.type->target, array.place->Offset(static_cast<std::uint32_t>(i) *
                                                               array.type->target->size));
    }
    auto pointer = Load(std::move(array));
    if (auto* error = std::get_if<Error>(&pointer)) return *error;
    return Dereference(std::get<Value>(pointer), i);
  }

  // '.' works on a value with a place or with held bytes. '->' first loads the pointer and
  // dereferences it at index 0. A wrong member name lists every member the aggregate has.
  Result MemberOf(const Node& node) {
    auto base = Eval(*node.children[0]);
    if (auto* error = std::get_if<Error>(&base)) return *error;
    Value object = std::get<Value>(std::move(base));
    if (node.kind == Node::Kind::Arrow) {
      auto pointer = Load(std::move(object));
      if (auto* error = std::get_if<Error>(&pointer)) return *error;
      auto target = Dereference(std::get<Value>(pointer), 0);
      if (auto* error = std::get_if<Error>(&target)) return *error;
      object = std::get<Value>(std::move(target));
    }
    const Type& type = *object.type;
    if (type.kind != TypeKind::Struct && type.kind != TypeKind::Union)
      return Error("'" + node.op + "' needs a struct or union, not " + TypeName(type));
    if (type.aggregate == nullptr)
      return Error(TypeName(type) + " has no definition in the debug records");
    const Member* member = type.aggregate->Find(node.op);
    if (member == nullptr) {
      std::string known;
      for (const Member& m : type.aggregate->members) known += (known.empty() ? "" : ", ") + m.name;
      return Error(TypeName(type) + " has no member '" + node.op + "' (it has " + known + ")");
    }
    if (object.place) return Value::At(member->type, object.place->Offset(member->offset));
    Value value;
    value.type = member->type;
    // The copied slice is clipped to the bytes the object holds, so a short byte buffer yields
    // fewer bytes rather than reading past it.
    value.bytes.assign(
        object.bytes.begin() + member->offset,
        object.bytes.begin() +
            std::min<std::size_t>(object.bytes.size(), member->offset + member->type->size));
    value.fetched = true;
    return value;
  }

  // The type is resolved before the operand is evaluated, so an unknown type name fails even when
  // the operand is fine.
  Result CastOp(const Node& node) {
    auto type = ResolveTypeName(node.parts, context_);
    if (auto* error = std::get_if<Error>(&type)) return *error;
    const TypePtr& to = std::get<TypePtr>(type);
    auto operand = Eval(*node.children[0]);
    if (auto* error = std::get_if<Error>(&operand)) return *error;
    Value& value = std::get<Value>(operand);
    // A place of unknown type, or an object cast to another object type, is read as the new type.
    if (value.place && (value.type->kind == TypeKind::Unknown || !IsScalar(*to)) &&
        value.type->kind != TypeKind::Array)
      return Value::At(to, *value.place);
    // Past the early return, only scalar and void targets remain. A cast to void still loads the
    // operand and then gives a void-typed value of 0.
    if (!IsScalar(*to) && to->kind != TypeKind::Void)
      return Error("cannot cast to " + TypeName(*to));
    auto loaded = Load(std::move(value));
    if (auto* error = std::get_if<Error>(&loaded)) return *error;
    if (to->kind == TypeKind::Void) return Value::Integer(MakeVoid(), 0);
    return Converted(std::get<Value>(loaded), to);
  }

  // && and || evaluate the right side only when the left does not decide the result. "p && p->x"
  // therefore skips p->x when p is zero. Both give int 0 or 1.
  Result BinaryOp(const Node& node) {
    const std::string& op = node.op;
    if (op == "&&" || op == "||") {
      auto left = Scalar(*node.children[0]);
      if (auto* error = std::get_if<Error>(&left)) return *error;
      const bool l = Truth(std::get<Value>(left));
      if (op == "&&" && !l) return Value::Integer(IntType(), 0);
      if (op == "||" && l) return Value::Integer(IntType(), 1);
      auto right = Scalar(*node.children[1]);
      if (auto* error = std::get_if<Error>(&right)) return *error;
      return Value::Integer(IntType(), Truth(std::get<Value>(right)) ? 1 : 0);
    }
    auto left = Scalar(*node.children[0]);
    if (auto* error = std::get_if<Error>(&left)) return *error;
    auto right = Scalar(*node.children[1]);
    if (auto* error = std::get_if<Error>(&right)) return *error;
    return Arithmetic(op, std::get<Value>(left), std::get<Value>(right));
  }

  // Pointer operands are handled separately. Float operations reject %, shifts and bitwise
  // operators. Integer operands are converted to the common type before the operator runs, so -1 <
  // 1u compares 0xFFFF with 1 and gives 0.
  Result Arithmetic(const std::string& op, const Value& a, const Value& b) {
    const bool ptrA = a.type->kind == TypeKind::Pointer, ptrB = b.type->kind == TypeKind::Pointer;
    if (ptrA || ptrB) return PointerArithmetic(op, a, b);
    const TypePtr type = Common(*a.type, *b.type);
    const bool comparison =
        op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
    if (type->kind == TypeKind::Float) {
      const double x = AsFloat(a), y = AsFloat(b);
      if (comparison) return Value::Integer(IntType(), Compare(op, x < y, x == y));
      if (op == "+") return Value::Float(x + y);
      if (op == "-") return Value::Float(x - y);
      if (op == "*") return Value::Float(x * y);
      if (op == "/") {
        if (y == 0) return Error("division by zero");
        return Value::Float(x / y);
      }
      return Error("operator " + op + " needs integers");
    }
    // Operands converted to the common type first, as C does.
    const std::int64_t x = AsInteger(std::get<Value>(Converted(a, type)));
    const std::int64_t y = AsInteger(std::get<Value>(Converted(b, type)));
    if (comparison) {
      const bool less =
          type->isSigned ? x < y : static_cast<std::uint64_t>(x) < static_cast<std::uint64_t>(y);
      return Value::Integer(IntType(), Compare(op, less, x == y));
    }
    // A shift takes the promoted left operand's type, not the common type, and uses the
    // unconverted operands. The count must lie within that width, so 1 << 16 on int fails. Left
    // shifts go through uint64, and right shifts of signed values keep the sign.
    if (op == "<<" || op == ">>") {
      const TypePtr shifted = Promoted(*a.type);
      const std::int64_t value = AsInteger(a), count = AsInteger(b);
      if (count < 0 || count >= static_cast<std::int64_t>(shifted->size * 8))
        return Error("shift count " + std::to_string(count) + " is outside the " +
                     std::to_string(shifted->size * 8) + " bits of " + TypeName(*shifted));
      if (op == "<<")
        return Value::Integer(
            shifted, static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << count));
      return Value::Integer(shifted, value >> count);
    }
    if ((op == "/" || op == "%") && y == 0) return Error("division by zero");
    // The one signed division that overflows wraps, as the target's does.
    if ((op == "/" || op == "%") && type->isSigned && y == -1)
      return Value::Integer(
          type, op == "/" ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(x)) : 0);
    std::int64_t r = 0;
    // The masks give unsigned division and remainder the value within the common type's width. At
    // 8 bytes the full mask is used, because 1ull << 64 cannot be formed.
    const auto ux = static_cast<std::uint64_t>(x) &
                    (type->size >= 8 ? ~0ull : ((1ull << (type->size * 8)) - 1));
    const auto uy = static_cast<std::uint64_t>(y) &
                    (type->size >= 8 ? ~0ull : ((1ull << (type->size * 8)) - 1));
    // Addition, subtraction and multiplication run in uint64 so overflow wraps instead of being
    // undefined in int64.
    if (op == "+")
      r = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(y));
    else if (op == "-")
      r = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y));
    else if (op == "*")
      r = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(y));
    else if (op == "/")
      r = type->isSigned ? x / y : static_cast<std::int64_t>(ux / uy);
    else if (op == "%")
      r = type->isSigned ? x % y : static_cast<std::int64_t>(ux % uy);
    else if (op == "&")
      r = x & y;
    else if (op == "|")
      r = x | y;
    else if (op == "^")
      r = x ^ y;
    else
      return Error("unknown operator " + op);
    return Value::Integer(type, r);
  }

  // All six comparisons come from less and equal. The final case serves ">=".
  static int Compare(const std::string& op, bool less, bool equal) {
    if (op == "==") return equal;
    if (op == "!=") return !equal;
    if (op == "<") return less;
    if (op == ">") return !less && !equal;
    if (op == "<=") return less || equal;
    return !less;
  }

  // Comparisons use the pointers' raw integer values. Subtracting two pointers divides their byte
  // difference by the element size: two int pointers 6 bytes apart give 3.
  Result PointerArithmetic(const std::string& op, const Value& a, const Value& b) {
    const bool ptrA = a.type->kind == TypeKind::Pointer, ptrB = b.type->kind == TypeKind::Pointer;
    if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") {
      const std::int64_t x = AsInteger(a), y = AsInteger(b);
      return Value::Integer(IntType(), Compare(op, x < y, x == y));
    }
    if (ptrA && ptrB) {
      if (op != "-") return Error("pointers only subtract from each other");
      const std::uint32_t size = std::max<std::uint32_t>(a.type->target->size, 1);
      return Value::Integer(IntType(), (AsInteger(a) - AsInteger(b)) / size);
    }
    const Value& pointer = ptrA ? a : b;
    const Value& offset = ptrA ? b : a;
    // Only pointer + integer, integer + pointer and pointer - integer are allowed. integer -
    // pointer is refused.
    if ((op != "+" && op != "-") || (op == "-" && ptrB))
      return Error("operator " + op + " does not apply to a pointer");
    if (IsFloatValue(offset)) return Error("a pointer moves by whole elements");
    if (AsInteger(offset) < -0x10000 || AsInteger(offset) > 0x10000)
      return Error("the pointer would leave memory");
    const std::uint32_t size = std::max<std::uint32_t>(pointer.type->target->size, 1);
    // The integer is scaled by the element size, with a zero size counted as 1, so int* + 3 moves
    // 6 bytes.
    const std::int64_t delta = AsInteger(offset) * size * (op == "-" ? -1 : 1);
    const auto at = PointerTarget(pointer);
    if (auto* error = std::get_if<Error>(&at)) return *error;
    const Target& target = std::get<Target>(at);
    Value moved = pointer;
    const std::int64_t address = static_cast<std::int64_t>(target.address) + delta;
    moved.bytes = pointer.type->space == PointerSpace::Generic
                      ? GenericPointer(target.space, static_cast<std::uint32_t>(address))
                      : Encode(*MakeInteger(pointer.type->size, false), address, 0, false);
    // A generic pointer that came from pdata gets its third byte set to 0x60 again.
    if (pointer.type->space == PointerSpace::Generic && target.pdata) moved.bytes[2] = 0x60;
    return moved;
  }

  // The left side is evaluated without loading, which keeps its place, and it must be a scalar.
  // The right side is loaded. For compound assignment the trailing '=' is dropped, so "<<="
  // applies "<<" to a fetched copy of the current value. With char c = 200, "c += 100" computes
  // int 300, which converts to the byte 44 before the store.
  Result AssignOp(const Node& node) {
    auto left = Eval(*node.children[0]);
    if (auto* error = std::get_if<Error>(&left)) return *error;
    Value& target = std::get<Value>(left);
    if (!target.place)
      return Error("the left side of " + node.op + " is not something that can be changed");
    if (!IsScalar(*target.type))
      return Error("only numbers, bits and pointers can be assigned, not " +
                   TypeName(*target.type));
    auto right = Scalar(*node.children[1]);
    if (auto* error = std::get_if<Error>(&right)) return *error;
    Value value = std::get<Value>(std::move(right));
    if (node.op != "=") {
      Value current = target;
      if (auto error = Fetch(current, context_.memory())) return *error;
      auto combined = Arithmetic(node.op.substr(0, node.op.size() - 1), current, value);
      if (auto* error = std::get_if<Error>(&combined)) return *error;
      value = std::get<Value>(std::move(combined));
    }
    auto converted = Converted(value, target.type);
    if (auto* error = std::get_if<Error>(&converted)) return *error;
    const Value& stored = std::get<Value>(converted);
    if (auto error = Store(target, stored.bytes, context_.memory())) return *error;
    // The result is the left side's place with no bytes held. A later Load reads the stored value
    // back from memory, as "a = b = 5" needs for its outer assignment.
    Value result = target;
    result.fetched = false;
    result.bytes.clear();
    return result;
  }

  EvaluationContext& context_;
};

}  // namespace

std::variant<Expression, Error> Expression::Parse(std::string_view text) {
  auto tokens = Lex(text);
  if (auto* error = std::get_if<Error>(&tokens)) return *error;
  // A vector holding only the End token means the text was empty or all whitespace.
  if (std::get<std::vector<Token>>(tokens).size() == 1) return Error("an expression is needed");
  Parser parser(std::get<std::vector<Token>>(std::move(tokens)));
  auto root = parser.Whole();
  if (auto* error = std::get_if<Error>(&root)) return *error;
  Expression expression;
  expression.text_ = std::string(text);
  expression.root_ = std::get<NodePtr>(std::move(root));
  return expression;
}

// A default-constructed Expression has no root. Each call builds a fresh Evaluator over the
// shared, immutable tree, so an expression can be evaluated again, for example after memory
// changes.
std::variant<Value, Error> Expression::Evaluate(EvaluationContext& context) const {
  if (!root_) return Error("empty expression");
  return Evaluator(context).Eval(*root_);
}

// Uses the same lexer and type parser as casts, and the type must use up all the text. "unsigned
// char *" gives a pointer to a 1-byte unsigned type. Empty text reaches ResolveTypeName with no
// words and fails as "not a type name".
std::variant<TypePtr, Error> ParseTypeName(std::string_view text, EvaluationContext& context) {
  auto tokens = Lex(text);
  if (auto* error = std::get_if<Error>(&tokens)) return *error;
  Parser parser(std::get<std::vector<Token>>(std::move(tokens)));
  auto parts = parser.WholeTypeName();
  if (auto* error = std::get_if<Error>(&parts)) return *error;
  return ResolveTypeName(std::get<TypeNameParts>(parts), context);
}

// Checks only the first word after leading whitespace, without lexing. "unsigned x" and "struct s"
// count, but "(int)x" does not, because '(' is not a name character.
bool StartsWithTypeName(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  std::size_t end = i;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  return end > i && IsTypeWord(text.substr(i, end - i));
}

}  // namespace vardek::debug::source
