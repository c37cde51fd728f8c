// Names from outside checked and escaped before people see them, and console output
// that reports a write it could not make.
#include "platform/ConsoleText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The two expectations are separate: a backslash is printable, yet it is doubled so that literal
// text cannot be mistaken for an escape.
struct TextCase {
    const char* what;
    std::string text;
    bool printable;
    std::string escaped;
};

std::vector<TextCase> Cases() {
    return {
        {"plain", "USB MIDI 1", true, "USB MIDI 1"},
        {"empty", "", true, ""},
        {"accents and kana", "Caf\xC3\xA9 \xE3\x82\xAB", true, "Caf\xC3\xA9 \xE3\x82\xAB"},
        {"four-byte", "\xF0\x9F\x8E\xB9 keys", true, "\xF0\x9F\x8E\xB9 keys"},
        {"backslash", "a\\b", true, "a\\\\b"},
        {"newline", "port\nname", false, "port\\nname"},
        {"carriage return", "a\rb", false, "a\\rb"},
        {"tab", "a\tb", false, "a\\tb"},
        {"escape sequence", "\x1B[2Jx", false, "\\x1b[2Jx"},
        {"bell", std::string("a\x07"), false, "a\\x07"},
        {"NUL", std::string("a\0b", 3), false, "a\\x00b"},
        {"DEL", "a\x7F", false, "a\\x7f"},
        {"C1 control (CSI)", "a\xC2\x9B" "2J", false, "a\\u009b2J"},
        {"NEL", "a\xC2\x85", false, "a\\u0085"},
        {"first printable after C1", "\xC2\xA0", true, "\xC2\xA0"},
        {"lone continuation byte", "a\x80", false, "a\\x80"},
        {"truncated sequence", "a\xC3", false, "a\\xc3"},
        {"overlong slash", "\xC0\xAF", false, "\\xc0\\xaf"},
        {"overlong NUL", "\xE0\x80\x80", false, "\\xe0\\x80\\x80"},
        {"surrogate", "\xED\xA0\x80", false, "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, "\\xf4\\x90\\x80\\x80"},
        {"invalid lead byte", "\xFF", false, "\\xff"},
    };
}

TEST(ConsoleText, ChecksAndEscapes) {
    for (const TextCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zuno::IsPrintableUtf8(c.text), c.printable);
        const std::string escaped = zuno::EscapeToOneLine(c.text);
        EXPECT_EQ(escaped, c.escaped);
        // What comes out is always printable and on one line.
        EXPECT_TRUE(zuno::IsPrintableUtf8(escaped)) << escaped;
    }
}

// Captures what is written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture() {
        // Text buffered earlier must go to the real standard error, not into the capture.
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        file = std::tmpfile();
        dup2(fileno(file), STDERR_FILENO);
    }
    ~StderrCapture() { Restore(); }
    std::string Restore() {
        // A saved of -1 marks standard error as already restored, so the destructor changes
        // nothing after an explicit call, and later calls return the same text.
        if (saved < 0)
            return text;
        // Flushed before the descriptor is switched back, or buffered text would miss the file.
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        saved = -1;
        // The duplicated descriptor shares its offset with file, which therefore stands at the end
        // of what was written.
        std::rewind(file);
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0)
            text.append(buf, n);
        std::fclose(file);
        return text;
    }

private:
    int saved = -1;
    std::FILE* file = nullptr;
    std::string text;
};

TEST(ConsoleText, OutputThatCannotBeWrittenIsReported) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // This fits in the stream's buffer, so nothing fails yet; /dev/full refuses the bytes with
    // ENOSPC once they are flushed.
    std::fputs("lost\n", full);
    StderrCapture capture;
    EXPECT_FALSE(zuno::FinishOutput(full, "prog"));
    const std::string said = capture.Restore();
    EXPECT_EQ(said.rfind("prog: cannot write the output: ", 0), 0u) << said;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    std::fclose(full);

    std::FILE* ok = std::tmpfile();
    ASSERT_NE(ok, nullptr);
    std::fputs("kept\n", ok);
    StderrCapture quiet;
    EXPECT_TRUE(zuno::FinishOutput(ok, "prog"));
    EXPECT_EQ(quiet.Restore(), "");
    std::fclose(ok);
}

} // namespace
