// Checks the built pictures and fonts: everything the program names resolves to a
// file that loads, each picture has the size its manifest records and suits the
// cap insets and geometry the program relies on, and the fonts render the texts
// the program shows in them.
#include "platform/FileUtils.h"
#include "tests/resources/PictureManifest.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using zunotest::Insets;
using zunotest::PictureEntry;

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

struct Rgba {
    int r, g, b, a;
    double Luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

std::string Stem(const std::string& name) { return name.substr(0, name.size() - 4); }

std::string PicturePath(const std::string& name) { return zuno::GetDirectoryForFile(Stem(name), "png"); }

// Loads a picture the way the program finds it, converted to 8-bit RGBA.
Surface LoadPicture(const std::string& name) {
    Surface raw(IMG_Load(PicturePath(name).c_str()));
    if (!raw)
        return nullptr;
    return Surface(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

Rgba PixelAt(const SDL_Surface* s, int x, int y) {
    const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

const std::vector<PictureEntry>& Manifest() {
    static const std::vector<PictureEntry> entries = [] {
        std::vector<PictureEntry> e;
        std::string error;
        if (!zunotest::LoadPictureManifest(ZUNO_PICTURE_MANIFEST, e, error))
            ADD_FAILURE() << error;
        return e;
    }();
    return entries;
}

const PictureEntry* Find(const std::string& name) {
    for (const auto& e : Manifest())
        if (e.name == name)
            return &e;
    return nullptr;
}

// A point at deg degrees clockwise from twelve o'clock, in picture pixels (y down).
void Polar(double cx, double cy, double r, double deg, int& x, int& y) {
    const double a = deg * M_PI / 180.0;
    x = static_cast<int>(std::lround(cx + r * std::sin(a)));
    y = static_cast<int>(std::lround(cy - r * std::cos(a)));
}

} // namespace

// ---------------------------------------------------------------------------
// The manifest reader.
// ---------------------------------------------------------------------------

TEST(PictureManifest, ReadsSizesInsetsAndTint) {
    std::vector<PictureEntry> e;
    std::string error;
    ASSERT_TRUE(zunotest::ParsePictureManifest("# comment\n\n"
                                               "padDefault.png,130,131,10,9,110,113,yes,pad\n"
                                               "switchSlider.png,120,80,-,-,-,-,no,knob\r\n",
                                               e, error))
        << error;
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "padDefault.png");
    EXPECT_EQ(e[0].width, 130);
    EXPECT_EQ(e[0].height, 131);
    ASSERT_TRUE(e[0].insets.has_value());
    EXPECT_EQ(*e[0].insets, (Insets{10, 9, 110, 113}));
    EXPECT_TRUE(e[0].tinted);
    EXPECT_FALSE(e[1].insets.has_value());
    EXPECT_FALSE(e[1].tinted);
}

TEST(PictureManifest, RejectsMalformedLines) {
    const char* bad[] = {
        "pad.png,130,131,10,9,110\n",          // too few fields
        "pad.svg,130,131,-,-,-,-,no,x\n",      // not a picture name
        "pad.png,0,131,-,-,-,-,no,x\n",        // empty size
        "pad.png,13x,131,-,-,-,-,no,x\n",      // not a number
        "pad.png,130,131,10,-,110,113,no,x\n", // half-given insets
        "pad.png,130,131,-,-,-,-,maybe,x\n",   // tint flag
    };
    for (const char* line : bad) {
        std::vector<PictureEntry> e;
        std::string error;
        EXPECT_FALSE(zunotest::ParsePictureManifest(line, e, error)) << line;
        EXPECT_NE(error.find("line 1"), std::string::npos) << line;
    }
}

// ---------------------------------------------------------------------------
// Pictures.
// ---------------------------------------------------------------------------

TEST(Pictures, ManifestAndSourcesListTheSamePictures) {
    ASSERT_FALSE(Manifest().empty());
    std::set<std::string> sources;
    for (const auto& f : fs::directory_iterator(fs::path(ZUNO_SOURCE_DIR) / "resources" / "pictures"))
        if (f.path().extension() == ".svg")
            sources.insert(f.path().stem().string() + ".png");
    std::set<std::string> listed;
    for (const auto& e : Manifest()) {
        EXPECT_TRUE(listed.insert(e.name).second) << e.name << " listed twice";
        EXPECT_TRUE(sources.count(e.name)) << e.name << " has no SVG source";
    }
    for (const auto& s : sources)
        EXPECT_TRUE(listed.count(s)) << s << " is not in the manifest";
}

TEST(Pictures, EveryPictureLoadsAtItsRecordedSize) {
    for (const auto& e : Manifest()) {
        SCOPED_TRACE(e.name);
        Surface s = LoadPicture(e.name);
        ASSERT_TRUE(s) << PicturePath(e.name) << ": " << IMG_GetError();
        EXPECT_EQ(s->w, e.width);
        EXPECT_EQ(s->h, e.height);
        // Something is drawn: not a blank picture.
        int opaque = 0;
        for (int y = 0; y < s->h; y += 2)
            for (int x = 0; x < s->w; x += 2)
                opaque += PixelAt(s.get(), x, y).a > 128;
        EXPECT_GT(opaque, 0);
    }
}

TEST(Pictures, RecordedInsetsFitTheirPictures) {
    for (const auto& e : Manifest()) {
        if (!e.insets)
            continue;
        SCOPED_TRACE(e.name);
        const Insets& i = *e.insets;
        EXPECT_GE(i.x, 0);
        EXPECT_GE(i.y, 0);
        EXPECT_GT(i.width, 0);
        EXPECT_GT(i.height, 0);
        EXPECT_LE(i.x + i.width, e.width);
        EXPECT_LE(i.y + i.height, e.height);
    }
}

// The cap insets the program applies, as functions of the loaded texture size.
// Each must leave a stretchable centre inside the picture, and the manifest must
// record the same numbers.
TEST(Pictures, ProgramCapInsetsSuitThePictures) {
    using Rule = std::function<Insets(int w, int h)>;
    const Rule whole = [](int w, int h) { return Insets{0, 0, w, h}; };
    const Rule trackEnds = [](int w, int h) { return Insets{0, 5, w, h - 10}; };
    const Rule popup = [](int w, int h) { return Insets{15, 13, w - 38, h - 38}; };
    const Rule modeIcon = [](int, int) { return Insets{0, 0, 200, 200}; };
    const std::vector<std::pair<std::string, Rule>> rules = {
        {"padDefault.png", [](int, int) { return Insets{10, 9, 110, 113}; }},
        {"padHover.png", [](int, int) { return Insets{10, 9, 110, 113}; }},
        {"popupPanel.png", popup},
        {"SavePopup.png", popup},
        {"loadPopup.png", [](int w, int h) { return Insets{14, 13, w - 36, h - 37}; }},
        {"leftMenuPanel.png", [](int w, int h) { return Insets{20, 20, w - 40, h - 40}; }},
        {"sliderBARStripe.png", trackEnds},
        {"modeTouch.png", modeIcon},
        {"modeBlow.png", modeIcon},
        {"modeSnap.png", modeIcon},
        {"modeGesture.png", modeIcon},
        {"pitchWheelBaseBar.png", whole},
        {"pitchWheelBase.png", whole},
        {"sliderHAT.png", whole},
        {"pitchWheelHat.png", whole},
        {"knobVOL0.png", whole},
        {"knobVOLPOINT.png", whole},
        {"switchBase.png", whole},
        {"pianoDefault.png", whole},
        {"panelRight.png", whole},
        {"panelLeft.png", whole},
    };
    for (const auto& [name, rule] : rules) {
        SCOPED_TRACE(name);
        Surface s = LoadPicture(name);
        ASSERT_TRUE(s);
        const Insets i = rule(s->w, s->h);
        EXPECT_GE(i.x, 0);
        EXPECT_GE(i.y, 0);
        EXPECT_GT(i.width, 0);
        EXPECT_GT(i.height, 0);
        EXPECT_LE(i.x + i.width, s->w);
        EXPECT_LE(i.y + i.height, s->h);
        const PictureEntry* e = Find(name);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->insets.has_value());
        EXPECT_EQ(*e->insets, i);
    }
    // The mode icons are exactly the square the fixed insets describe, so no
    // unstretched border is left over.
    for (const char* name : {"modeTouch.png", "modeBlow.png", "modeSnap.png", "modeGesture.png"}) {
        Surface s = LoadPicture(name);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->w, 200) << name;
        EXPECT_EQ(s->h, 200) << name;
    }
}

// The slider's bar takes the insets computed from the track's texture, so it must
// be at least as large as the track.
TEST(Pictures, SliderBarMatchesItsTrack) {
    Surface track = LoadPicture("sliderBARStripe.png");
    Surface bar = LoadPicture("sliderBAR.png");
    ASSERT_TRUE(track && bar);
    EXPECT_EQ(bar->w, track->w);
    EXPECT_EQ(bar->h, track->h);
    // The track's 5-pixel ends keep its rounding: the corner pixel is (nearly)
    // clear, the middle of the end row is drawn.
    EXPECT_LT(PixelAt(track.get(), 0, 0).a, 64);
    EXPECT_GT(PixelAt(track.get(), track->w / 2, 1).a, 128);
}

TEST(Pictures, KeyboardLayoutMatchesTheKeyGeometry) {
    const int margin = 22, top = 50;
    Surface kb = LoadPicture("pianoDefault.png");
    Surface white = LoadPicture("pianoWhitePressed.png");
    Surface black = LoadPicture("pianoBlackPressed.png");
    ASSERT_TRUE(kb && white && black);
    const double slot = (kb->w - 2.0 * margin) / 12.0;
    // The highlights are one slot wide and fit below the top offset.
    for (SDL_Surface* h : {white.get(), black.get()}) {
        EXPECT_NEAR(h->w, slot, 0.5);
        EXPECT_LE(h->h, kb->h - top);
        EXPECT_GE(h->h, (kb->h - top) * 3 / 4);
        const Rgba c = PixelAt(h, h->w / 2, h->h / 2);
        EXPECT_GT(c.a, 200);
        EXPECT_GT(c.g, c.r);  // the highlight green
        EXPECT_GT(c.g, c.b);
    }
    const std::set<int> blackKeys = {1, 3, 6, 8, 10};
    const int mid = top + (kb->h - top) / 2;
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE("key " + std::to_string(k));
        const int x = static_cast<int>(margin + slot * (k + 0.5));
        const Rgba c = PixelAt(kb.get(), x, mid);
        if (blackKeys.count(k))
            EXPECT_LT(c.Luma(), 90);
        else
            EXPECT_GT(c.Luma(), 180);
        // Keys start right at the top offset, not above it.
        EXPECT_LT(PixelAt(kb.get(), x, top - 14).Luma(), 90);
    }
    // Margins: the first white key begins at 22 pixels, the casing lies left of it.
    EXPECT_GT(PixelAt(kb.get(), margin + 4, mid).Luma(), 180);
    EXPECT_LT(PixelAt(kb.get(), margin - 8, mid).Luma(), 90);
    EXPECT_GT(PixelAt(kb.get(), kb->w - margin - 4, mid).Luma(), 180);
    EXPECT_LT(PixelAt(kb.get(), kb->w - margin + 8, mid).Luma(), 90);
}

// The knob's body, pointer and 17 ring overlays are stretched to one square, so
// they must share one square size. The pointer at rotation 0 points at the
// minimum, 50 degrees clockwise from straight down (230 degrees from twelve
// o'clock); overlay k lights k/17 of a 270-degree ring clockwise from there.
class KnobPictures : public ::testing::Test {
protected:
    static constexpr double kMin = 230.0;
    static constexpr double kSweep = 270.0;

    static bool Lit(const SDL_Surface* s, double r, double deg) {
        int x, y;
        Polar(s->w / 2.0, s->h / 2.0, r, deg, x, y);
        return PixelAt(s, x, y).a > 128;
    }
    // The ring radius: where the full ring is most opaque straight above the centre.
    static double RingRadius(const SDL_Surface* full) {
        int best = 0, bestAlpha = -1;
        for (int r = 0; r < full->w / 2; ++r) {
            const int a = PixelAt(full, full->w / 2, full->h / 2 - r).a;
            if (a > bestAlpha) {
                bestAlpha = a;
                best = r;
            }
        }
        return best;
    }
};

TEST_F(KnobPictures, ShareOneSquareSize) {
    Surface body = LoadPicture("knobVOL0.png");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->w, body->h);
    std::vector<std::string> names = {"knobVOLPOINT.png"};
    for (int k = 1; k <= 17; ++k)
        names.push_back("knobVOL" + std::to_string(k) + ".png");
    for (const auto& n : names) {
        Surface s = LoadPicture(n);
        ASSERT_TRUE(s) << n;
        EXPECT_EQ(s->w, body->w) << n;
        EXPECT_EQ(s->h, body->h) << n;
    }
}

TEST_F(KnobPictures, PointerAtRotationZeroPointsAtTheMinimum) {
    Surface p = LoadPicture("knobVOLPOINT.png");
    ASSERT_TRUE(p);
    const double c = p->w / 2.0;
    for (double f : {0.2, 0.25}) {
        SCOPED_TRACE(f);
        int x, y;
        Polar(c, c, p->w * f, kMin, x, y);
        const Rgba on = PixelAt(p.get(), x, y);
        EXPECT_GT(on.a, 200);
        EXPECT_GT(on.Luma(), 200);
        // The drawn directions at this radius: one narrow bundle centred on the
        // minimum (mean of the lit angles, taken around the minimum).
        double sum = 0;
        int lit = 0;
        for (int d = -180; d < 180; ++d)
            if (Lit(p.get(), p->w * f, kMin + d)) {
                sum += d;
                ++lit;
            }
        ASSERT_GT(lit, 0);
        EXPECT_LT(lit, 20);
        EXPECT_NEAR(sum / lit, 0.0, 1.5);
    }
}

TEST_F(KnobPictures, OverlayKLightsKSeventeenthsOfTheRing) {
    Surface full = LoadPicture("knobVOL17.png");
    ASSERT_TRUE(full);
    const double r = RingRadius(full.get());
    ASSERT_GT(r, full->w * 0.3);
    for (int k = 1; k <= 17; ++k) {
        SCOPED_TRACE("overlay " + std::to_string(k));
        Surface s = LoadPicture("knobVOL" + std::to_string(k) + ".png");
        ASSERT_TRUE(s);
        const double end = kMin + kSweep * k / 17.0;
        int lit = 0;
        for (int d = 0; d < 360; ++d)
            lit += Lit(s.get(), r, d);
        // Round line ends add a few degrees.
        EXPECT_NEAR(lit, kSweep * k / 17.0, 8.0);
        EXPECT_TRUE(Lit(s.get(), r, kMin + 2));
        EXPECT_FALSE(Lit(s.get(), r, kMin - 5));
        EXPECT_TRUE(Lit(s.get(), r, end - 2));
        EXPECT_FALSE(Lit(s.get(), r, end + 5));
    }
}

// Pictures the program tints with a control's colour are light and grey, so the
// tint shows the colour the user chose.
TEST(Pictures, TintedPicturesAreLightGreys) {
    int tinted = 0;
    for (const auto& e : Manifest()) {
        if (!e.tinted)
            continue;
        ++tinted;
        SCOPED_TRACE(e.name);
        Surface s = LoadPicture(e.name);
        ASSERT_TRUE(s);
        double luma = 0;
        int n = 0, coloured = 0;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                const Rgba c = PixelAt(s.get(), x, y);
                if (c.a < 200)
                    continue;
                luma += c.Luma();
                ++n;
                coloured += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 24;
            }
        ASSERT_GT(n, 0);
        EXPECT_GT(luma / n, 150.0);
        EXPECT_EQ(coloured, 0);
    }
    EXPECT_GT(tinted, 0);
}

// Every picture name written in the program's sources ("name.png", or a pattern
// such as "knobVOL%d.png") is in the manifest and loads.
TEST(Pictures, EveryPictureNamedInTheSourcesLoads) {
    const std::regex literal(R"re("([A-Za-z0-9_%]+\.png)")re");
    // Tests and benchmarks use fixture pictures of their own.
    const std::set<std::string> skipped = {"tests", "bench", "resources", ".git"};
    std::map<std::string, std::string> named;  // name -> first file naming it
    const fs::path root(ZUNO_SOURCE_DIR);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (it->is_directory()) {
            const std::string dir = p.filename().string();
            if (it.depth() == 0 && (skipped.count(dir) || dir.rfind("build", 0) == 0))
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = p.extension().string();
        if (ext != ".cpp" && ext != ".h")
            continue;
        std::ifstream in(p);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        for (auto m = std::sregex_iterator(s.begin(), s.end(), literal); m != std::sregex_iterator(); ++m)
            named.emplace((*m)[1].str(), fs::relative(p, root).string());
    }
    for (const auto& [name, file] : named) {
        SCOPED_TRACE(name + " named in " + file);
        std::vector<std::string> pictures;
        if (name.find('%') != std::string::npos) {
            const std::string escaped = std::regex_replace(name, std::regex(R"(\.)"), R"(\.)");
            const std::regex pattern(std::regex_replace(escaped, std::regex("%d"), "[0-9]+"));
            for (const auto& e : Manifest())
                if (std::regex_match(e.name, pattern))
                    pictures.push_back(e.name);
            EXPECT_FALSE(pictures.empty()) << "no picture matches the pattern";
        } else {
            EXPECT_NE(Find(name), nullptr) << "not in the manifest";
            pictures.push_back(name);
        }
        for (const auto& picture : pictures) {
            Surface s = LoadPicture(picture);
            EXPECT_TRUE(s) << picture << ": " << IMG_GetError();
        }
    }
}

// ---------------------------------------------------------------------------
// Fonts.
// ---------------------------------------------------------------------------

class Fonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
    static void TearDownTestSuite() { TTF_Quit(); }

    struct FontFree {
        void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
    };
    using Font = std::unique_ptr<TTF_Font, FontFree>;

    static Font Open(const std::string& base, int size) {
        return Font(TTF_OpenFont(zuno::GetDirectoryForFile(base, "ttf").c_str(), size));
    }
    // Characters of text that the font has no glyph for.
    static std::string Missing(TTF_Font* f, const std::string& text) {
        std::string missing;
        for (unsigned char c : text)
            if (!TTF_GlyphIsProvided32(f, c))
                missing += static_cast<char>(c);
        return missing;
    }
};

TEST_F(Fonts, BothFontsLoadWithTheirLicencesBeside) {
    // The Debian packages' copyright files: Open Sans is under the Apache licence,
    // the segment font under the SIL Open Font License.
    const std::pair<const char*, const char*> fonts[] = {
        {"OpenSans-CondLight", "License: Apache-2.0"},
        {"Ds_Digi", "License: OFL-1.1"},
    };
    for (const auto& [base, licenceLine] : fonts) {
        SCOPED_TRACE(base);
        const std::string path = zuno::GetDirectoryForFile(base, "ttf");
        Font f = Open(base, 20);
        ASSERT_TRUE(f) << path << ": " << TTF_GetError();
        const fs::path licence = fs::path(path).parent_path() / (std::string(base) + ".copyright");
        ASSERT_TRUE(fs::is_regular_file(licence)) << licence;
        std::ifstream in(licence);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(licenceLine), std::string::npos) << licence;
    }
}

TEST_F(Fonts, InterfaceFontIsTheCondensedLightFaceWithAllPrintableCharacters) {
    Font f = Open("OpenSans-CondLight", 22);
    ASSERT_TRUE(f);
    const char* family = TTF_FontFaceFamilyName(f.get());
    const char* style = TTF_FontFaceStyleName(f.get());
    ASSERT_TRUE(family && style);
    EXPECT_NE(std::string(family).find("Open Sans"), std::string::npos) << family;
    EXPECT_NE((std::string(family) + style).find("Light"), std::string::npos) << family << " " << style;
    std::string ascii;
    for (char c = 32; c < 127; ++c)
        ascii += c;
    EXPECT_EQ(Missing(f.get(), ascii), "");
}

// The value font shows values, text inputs and menu rows: digits, names, menu words
// and OSC addresses.
TEST_F(Fonts, ValueFontRendersTheTextsShownInIt) {
    Font f = Open("Ds_Digi", 20);
    ASSERT_TRUE(f);
    const char* samples[] = {
        "0123456789", "No Group", "Touch", "Blow", "Snap", "Proximity", "Vertical", "Horizontal",
        "No MIDI connection", "Control Change", "PolyKeyPressure", "CC: 64 - Damper on/off",
        "192.168.1.100", "5555", "/control/0/", "/noteon/0/", "-1", "No Name", "No Port", "No Ip",
        "No data", "Any",
    };
    for (const char* s : samples) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Missing(f.get(), s), "");
        Surface rendered(TTF_RenderUTF8_Blended(f.get(), s, SDL_Color{255, 255, 255, 255}));
        ASSERT_TRUE(rendered) << TTF_GetError();
        EXPECT_GT(rendered->w, 0);
    }
    // Names typed by the user may use any letter.
    std::string letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += c;
    for (char c = 'a'; c <= 'z'; ++c)
        letters += c;
    EXPECT_EQ(Missing(f.get(), letters), "");
}
