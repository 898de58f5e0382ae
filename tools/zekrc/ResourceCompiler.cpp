/*
 * Turns XML text into a binary document in two passes. Expat callbacks first build an Element tree
 * in a Parser; a Writer then walks that tree, appending node records to a side buffer while
 * collecting each distinct string in a pool. The records refer to strings by pool index, and the
 * pool goes first in the output, so it can be laid out only once the walk is over. Both passes
 * keep the first error they meet, and the output vector is not touched until the walk has
 * succeeded.
 */
#include "ResourceCompiler.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace zekrc {

namespace {

struct Element {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attrs; // document order
    std::vector<std::unique_ptr<Element>> children;
    long line = 0;
};

// Deeper trees than this are refused; the object loader refuses them too.
constexpr int MaxDepth = 256;
// Indexes are stored in 16 bits, so 65536 strings use exactly 0 to 65535.
constexpr std::size_t MaxStrings = 65536;
constexpr std::size_t MaxCount = 65535;

struct Parser {
    XML_Parser xml = nullptr;
    std::unique_ptr<Element> root;
    // Open elements, innermost last. The raw pointers stay valid while child vectors grow, because
    // each Element lives in its own heap block owned by root or by its parent.
    std::vector<Element*> stack;
    std::string text; // character data since the last tag
    std::string error;

    void fail(std::string const& message) {
        // Expat may still deliver a callback after the stop, so a later message must not replace
        // the first.
        if (error.empty()) error = "line " + std::to_string(XML_GetCurrentLineNumber(xml)) + ": " + message;
        XML_StopParser(xml, XML_FALSE);
    }

    // Pending text of the current element becomes a "content" child.
    void flushText() {
        // For " Hi " b is 1 and e is 2, so substr(1, 2) gives "Hi". A run of blanks alone finds no
        // b and is only cleared.
        std::size_t b = text.find_first_not_of(" \t\r\n");
        if (b != std::string::npos && !stack.empty()) {
            std::size_t e = text.find_last_not_of(" \t\r\n");
            auto content = std::make_unique<Element>();
            content->tag = "content";
            content->attrs.emplace_back("name", "content");
            content->attrs.emplace_back("value", text.substr(b, e - b + 1));
            // This is the line of the tag that ended the run, not the line where the text began.
            content->line = XML_GetCurrentLineNumber(xml);
            stack.back()->children.push_back(std::move(content));
        } else if (b != std::string::npos) {
            fail("text outside the root element");
        }
        text.clear();
    }

    static void onStart(void* data, XML_Char const* name, XML_Char const** atts) {
        auto* p = static_cast<Parser*>(data);
        // Flushing before the push hands earlier text to the parent, ahead of the new child:
        // <a>Hi<b/>yo</a> gives a the children content "Hi", b, content "yo".
        p->flushText();
        // The limit also bounds the recursion of writeElement and writeTemplate, which follow the
        // tree downwards.
        if (p->stack.size() >= MaxDepth) return p->fail("elements nested too deeply");
        auto e = std::make_unique<Element>();
        e->tag = name;
        e->line = XML_GetCurrentLineNumber(p->xml);
        for (int i = 0; atts[i]; i += 2)
            e->attrs.emplace_back(atts[i], atts[i + 1]);
        Element* raw = e.get();
        if (p->stack.empty())
            p->root = std::move(e);
        else
            p->stack.back()->children.push_back(std::move(e));
        p->stack.push_back(raw);
    }

    static void onEnd(void* data, XML_Char const*) {
        auto* p = static_cast<Parser*>(data);
        // This must precede the pop, or the closing element's last text would go to its parent.
        p->flushText();
        p->stack.pop_back();
    }

    static void onText(void* data, XML_Char const* s, int len) {
        // Expat may split one run over several calls, so pieces are joined here and trimmed only
        // in flushText.
        static_cast<Parser*>(data)->text.append(s, (std::size_t)len);
    }
};

// Serializes one tree. The string pool is never cleared, so a second compile on the same object
// would carry the first document's strings along.
class Writer {
public:
    std::string error;

    bool compile(Element const& root, std::vector<std::uint8_t>& out) {
        std::vector<std::uint8_t> nodes;
        putU32(nodes, intern("")); // root name index
        // The root's tag is not written. A root with just x="1" yields the kind byte, count 1, two
        // string indexes and child count 0: 9 bytes after the name index.
        if (!writeElement(nodes, root, true)) return false;

        std::size_t n = strings_.size();
        std::size_t blockSize = 4 * n;
        for (auto const& s : strings_)
            blockSize += s.size() + 1;
        if (blockSize > 0x7fffffff || nodes.size() > 0x7fffffff - 8 - blockSize)
            return setError("document larger than 2 GB");
        out.clear();
        out.reserve(8 + blockSize + nodes.size());
        putU32(out, (std::uint32_t)n);
        putU32(out, (std::uint32_t)blockSize);
        // Offsets count from the start of the offset table, just past the 8 header bytes. With
        // strings of length 0, 1 and 2, n is 3, the offsets are 12, 13 and 15, and blockSize is
        // 18.
        std::uint32_t offset = (std::uint32_t)(4 * n);
        for (auto const& s : strings_) {
            putU32(out, offset);
            offset += (std::uint32_t)s.size() + 1;
        }
        for (auto const& s : strings_) {
            out.insert(out.end(), s.begin(), s.end());
            out.push_back(0);
        }
        out.insert(out.end(), nodes.begin(), nodes.end());
        return true;
    }

private:
    std::vector<std::string> strings_;
    std::unordered_map<std::string, std::uint32_t> index_;

    bool setError(std::string const& message) {
        if (error.empty()) error = message;
        return false;
    }

    static void putU16(std::vector<std::uint8_t>& v, std::uint32_t x) {
        // Low byte first whatever the host: 0x1234 becomes 34 12. Higher bits are dropped, so
        // callers pass only values already limited to 65535.
        v.push_back(std::uint8_t(x));
        v.push_back(std::uint8_t(x >> 8));
    }
    static void putU32(std::vector<std::uint8_t>& v, std::uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(std::uint8_t(x >> (8 * i)));
    }

    // Indexes in order of first use; 0xffffffff once the pool is full.
    std::uint32_t intern(std::string const& s) {
        auto it = index_.find(s);
        // Looking up first lets a known string succeed even when the pool is full.
        if (it != index_.end()) return it->second;
        if (strings_.size() >= MaxStrings) {
            setError("more than 65536 distinct strings");
            return 0xffffffff;
        }
        // Strings end with a zero byte in the pool, so one inside would cut the string short for a
        // reader relying on it.
        if (s.find('\0') != std::string::npos) {
            setError("string with a zero character");
            return 0xffffffff;
        }
        auto i = (std::uint32_t)strings_.size();
        strings_.push_back(s);
        index_.emplace(s, i);
        return i;
    }

    bool putString(std::vector<std::uint8_t>& v, std::string const& s) {
        std::uint32_t i = intern(s);
        if (i == 0xffffffff) return false;
        putU16(v, i);
        return true;
    }

    static std::string const* findAttr(Element const& e, char const* name) {
        for (auto const& a : e.attrs)
            if (a.first == name) return &a.second;
        return nullptr;
    }

    std::string where(Element const& e) const { return "line " + std::to_string(e.line) + ": "; }

    // Kind 0 record. The root's attributes are all data; a child's "name" (and a
    // template's "base") were already written in its child record.
    bool writeElement(std::vector<std::uint8_t>& v, Element const& e, bool isRoot) {
        const bool isTemplate = !isRoot && e.tag == "template";
        std::size_t attrCount = 0;
        // This condition must mirror the skip in the loop below, or the stored count would
        // disagree with the pairs that follow.
        for (auto const& a : e.attrs)
            if (isRoot || (a.first != "name" && !(isTemplate && a.first == "base"))) ++attrCount;
        if (attrCount > MaxCount) return setError(where(e) + "more than 65535 attributes");
        if (e.children.size() > MaxCount) return setError(where(e) + "more than 65535 children");
        v.push_back(0);
        putU16(v, (std::uint32_t)attrCount);
        for (auto const& a : e.attrs) {
            if (!isRoot && (a.first == "name" || (isTemplate && a.first == "base"))) continue;
            if (!putString(v, a.first) || !putString(v, a.second)) return false;
        }
        putU16(v, (std::uint32_t)e.children.size());
        for (auto const& c : e.children) {
            std::string const* name = findAttr(*c, "name");
            // A child without a name gets the index of the empty string, so the field is always
            // present.
            if (!putString(v, c->tag) || !putString(v, name ? *name : std::string())) return false;
            if (c->tag == "template") {
                if (!writeTemplate(v, *c)) return false;
            } else if (!writeElement(v, *c, false)) {
                return false;
            }
        }
        return true;
    }

    // Kind 1 record: base tag, body size, body (base tag index, then the element).
    bool writeTemplate(std::vector<std::uint8_t>& v, Element const& e) {
        std::string const* base = findAttr(e, "base");
        if (!base || base->empty()) return setError(where(e) + "template without a \"base\" attribute");
        if (!findAttr(e, "name")) return setError(where(e) + "template without a \"name\" attribute");
        v.push_back(1);
        std::uint32_t baseIndex = intern(*base);
        if (baseIndex == 0xffffffff) return false;
        putU16(v, baseIndex);
        // The size precedes the body, so the body is built apart and measured. Its indexes still
        // refer to the shared pool.
        std::vector<std::uint8_t> body;
        // The base index appears again here, now in 32 bits, and counts towards the size: a
        // template with no other attributes or children has a body of 4 + 1 + 2 + 2 = 9 bytes.
        putU32(body, baseIndex);
        if (!writeElement(body, e, false)) return false;
        if (body.size() > 0x7fffffff) return setError(where(e) + "template body larger than 2 GB");
        putU32(v, (std::uint32_t)body.size());
        v.insert(v.end(), body.begin(), body.end());
        return true;
    }
};

} // namespace

bool compileResource(std::string_view xml, std::vector<std::uint8_t>& out, std::string& error) {
    Parser p;
    p.xml = XML_ParserCreate("UTF-8");
    if (!p.xml) {
        error = "out of memory";
        return false;
    }
    XML_SetUserData(p.xml, &p);
    XML_SetElementHandler(p.xml, &Parser::onStart, &Parser::onEnd);
    XML_SetCharacterDataHandler(p.xml, &Parser::onText);
    // Entities from outside the file stay unread.
    XML_SetParamEntityParsing(p.xml, XML_PARAM_ENTITY_PARSING_NEVER);
    bool ok = true;
    std::size_t done = 0;
    // Pieces of at most 1 MiB keep the length within int. The body runs once even for empty input,
    // so Expat gets its final call and reports the missing root.
    do {
        int chunk = (int)std::min<std::size_t>(xml.size() - done, 1 << 20);
        bool last = done + (std::size_t)chunk == xml.size();
        if (XML_Parse(p.xml, xml.data() + done, chunk, last) == XML_STATUS_ERROR) {
            // A stop requested by fail() also ends up here; its own message is kept over Expat's
            // generic one.
            if (p.error.empty())
                p.error = "line " + std::to_string(XML_GetCurrentLineNumber(p.xml)) + ": " +
                          XML_ErrorString(XML_GetErrorCode(p.xml));
            ok = false;
            break;
        }
        done += (std::size_t)chunk;
    } while (done < xml.size());
    // The tree holds copies of all names and values, so it outlives the parser.
    XML_ParserFree(p.xml);
    p.xml = nullptr;
    if (!ok) {
        error = p.error;
        return false;
    }
    if (!p.root) {
        error = "no root element";
        return false;
    }
    Writer w;
    if (!w.compile(*p.root, out)) {
        error = w.error;
        return false;
    }
    return true;
}

} // namespace zekrc
