#pragma once
// A picture in memory: 32-bit pixels, 0xAARRGGBB in native byte order, top
// row first. Made once (a file decoded, a line of text rendered) and never
// changed after, so frames on the render thread may read it while the
// interface thread goes on; shared by std::shared_ptr (its count is atomic).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeng {

class Image {
public:
    Image(int width, int height);

    // Unique for the program's run: backends key what they build from the
    // picture by it (an address may be reused, a serial is not).
    uint64_t serial() const { return _serial; }
    int width() const { return _width; }
    int height() const { return _height; }
    // Bytes from one row to the next.
    int pitch() const { return _width * 4; }
    const uint32_t* pixels() const { return _pixels.data(); }
    uint32_t* pixels() { return _pixels.data(); }
    uint32_t at(int x, int y) const { return _pixels[size_t(y) * size_t(_width) + size_t(x)]; }

private:
    uint64_t _serial;
    int _width;
    int _height;
    std::vector<uint32_t> _pixels;
};

using ImageRef = std::shared_ptr<const Image>;

// Decodes a picture file (PNG and the other formats of the platform); null
// when it cannot be read. Interface thread.
ImageRef loadImageFile(const std::string& path);
// Writes RGBA8888 pixels (top row first, 4 * w bytes a row) as a PNG file.
bool writePNGFile(const std::string& path, int w, int h, const uint8_t* rgba);

} // namespace zeng
