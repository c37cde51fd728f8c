/*
 * Decodes UTF-8 one sequence at a time and builds on that both a yes-or-no check and an escaped
 * one-line form. Both walk the string by the decoded length; a length of 0 marks bytes to reject
 * or escape. The output check at the end shares nothing with them.
 */
#include "platform/ConsoleText.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zuno {

namespace {

// Decodes the UTF-8 sequence at text[pos]: its code point and length in bytes, or a
// length of 0 when the bytes there are no valid sequence.
struct CodePoint {
    uint32_t value = 0;
    size_t length = 0;
};

// Needs pos below text.size(), since the lead byte is read unchecked. C3 A9 gives 3 from the lead,
// then (3 << 6) | 0x29 = 0xE9 with length 2.
CodePoint DecodeAt(const std::string& text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    if (lead < 0x80)
        return {lead, 1};
    size_t length;
    uint32_t value, minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07u, minimum = 0x10000;
    } else {
        return {};
    }
    if (pos + length > text.size())
        return {};
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80)
            return {};
        value = (value << 6) | (next & 0x3Fu);
    }
    // The minimum for each length shuts out overlong forms: C0 AF decodes to 0x2F, below 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {};
    return {value, length};
}

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

} // namespace

bool IsPrintableUtf8(const std::string& text) {
    for (size_t pos = 0; pos < text.size();) {
        const CodePoint c = DecodeAt(text, pos);
        if (c.length == 0 || IsControl(c.value))
            return false;
        pos += c.length;
    }
    return true;
}

std::string EscapeToOneLine(const std::string& text) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const CodePoint c = DecodeAt(text, pos);
        if (c.length == 0) {
            // Only one byte is escaped before decoding resumes, so a valid character right after a
            // broken sequence is kept.
            const auto b = static_cast<uint8_t>(text[pos]);
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
            ++pos;
            continue;
        }
        // Doubled so that a backslash in the text cannot be mistaken for the start of an escape.
        if (c.value == '\\') {
            out += "\\\\";
        } else if (c.value == '\n') {
            out += "\\n";
        } else if (c.value == '\r') {
            out += "\\r";
        } else if (c.value == '\t') {
            out += "\\t";
        } else if (IsControl(c.value)) {
            out += c.value < 0x80 ? "\\x" : "\\u00";
            out += kHex[(c.value >> 4) & 0xF];
            out += kHex[c.value & 0xF];
        } else {
            out.append(text, pos, c.length);
        }
        pos += c.length;
    }
    return out;
}

bool FinishOutput(std::FILE* to, const char* program) {
    errno = 0;
    const bool flushed = std::fflush(to) == 0;
    // The stream's error flag also catches a write that failed before this flush; its errno is
    // gone by now, so the message says just "write error".
    if (flushed && !std::ferror(to))
        return true;
    const int reason = errno;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", program,
                 !flushed && reason != 0 ? std::strerror(reason) : "write error");
    return false;
}

} // namespace zuno
