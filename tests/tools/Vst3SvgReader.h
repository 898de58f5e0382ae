/*
 * Parses SVG text in one pass into a flat list of elements in document order, which tests can
 * count and search. The expat callbacks share one State through the user data pointer: a start tag
 * appends an element and marks it open, character data goes to the innermost open element, and an
 * end tag closes that one. Malformed input gives an error text and leaves wellFormed false.
 */
#pragma once
// Reads an SVG document back with expat, as a browser would parse it, for tests of the charts.
#include <expat.h>

#include <map>
#include <string>
#include <vector>

namespace zek::test {

struct SvgElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text; // character data directly inside the element
};

struct SvgDocument {
    bool wellFormed = false;
    std::string error;
    std::vector<SvgElement> elements; // in document order

    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const SvgElement& e : elements)
            n += e.name == name;
        return n;
    }
    // The texts of all <text> elements.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const SvgElement& e : elements)
            if (e.name == "text") out.push_back(e.text);
        return out;
    }
};

inline SvgDocument readSvg(const std::string& text) {
    struct State {
        SvgDocument doc;
        // Holds indexes rather than pointers, because the element vector moves its contents when
        // it grows.
        std::vector<size_t> open;
    } state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attrs) {
            auto* s = static_cast<State*>(data);
            SvgElement e;
            e.name = name;
            // expat passes attributes as alternating names and values, ended by a null pointer.
            for (int i = 0; attrs[i]; i += 2)
                e.attributes[attrs[i]] = attrs[i + 1];
            s->open.push_back(s->doc.elements.size());
            s->doc.elements.push_back(std::move(e));
        },
        [](void* data, const XML_Char*) { static_cast<State*>(data)->open.pop_back(); });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
        auto* st = static_cast<State*>(data);
        // expat may deliver one run of text in several pieces, hence the append. Text after a
        // closed child goes to the parent again.
        if (!st->open.empty()) st->doc.elements[st->open.back()].text.append(s, static_cast<size_t>(len));
    });
    // The final argument marks the input as complete, so an element left open is an error.
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK) {
        state.doc.wellFormed = true;
    } else {
        state.doc.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                          std::to_string(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
    return state.doc;
}

} // namespace zek::test
